# src/hexview/widget: input, painting, clipboard, repaint scheduling, display settings taken
# whole and page composition for printing.
analyzer_test(tst_hexeditor_input hexviewwidget hexview core)
analyzer_test(tst_hexeditor_paint hexviewwidget hexview core)
analyzer_test(tst_hexeditor_clipboard hexviewwidget hexview core)
analyzer_test(tst_hexeditor_repaint hexviewwidget hexview core)
analyzer_test(tst_hexdisplay hexviewwidget hexview core)
analyzer_test(tst_hexpages hexviewwidget hexview core)
