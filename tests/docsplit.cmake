# The hex view's display settings taken whole: by the document and by a printed page.
analyzer_test(tst_hexdisplay hexviewwidget hexview core)
