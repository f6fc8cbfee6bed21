# The print window after the system's printers change while the program runs.
analyzer_test(tst_printerchange printing hexviewwidget hexview core)
