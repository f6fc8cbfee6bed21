# src/printing: the print window, the print job through a private CUPS and the print window
# after the system's printers change.
analyzer_test(tst_uprinting printing hexviewwidget hexview core)
analyzer_test(tst_printjob app)
analyzer_test(tst_printerchange printing hexviewwidget hexview core)
