# Printing: page composition, the print window, the print job through a private CUPS.
analyzer_test(tst_hexpages hexviewwidget hexview core)
analyzer_test(tst_uprinting printing hexviewwidget hexview core)
analyzer_test(tst_printjob app)
analyzer_test(tst_mainwindow_print app)
