# The hex view's repaint scheduling while data streams in.
analyzer_test(tst_hexeditor_repaint hexviewwidget hexview core)
