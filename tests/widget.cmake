# The hex view widget: input, painting and clipboard.
analyzer_test(tst_hexeditor_input hexviewwidget hexview core)
analyzer_test(tst_hexeditor_paint hexviewwidget hexview core)
analyzer_test(tst_hexeditor_clipboard hexviewwidget hexview core)
