# The application shell: the real main window, offscreen.
analyzer_test(tst_mainwindow app)
analyzer_test(tst_mainwindow_idle app)
analyzer_test(tst_mainwindow_routing app)
analyzer_test(tst_mainwindow_lifecycle app)
analyzer_test(tst_mainwindow_editcommands app)
