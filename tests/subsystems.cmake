# Serial link, settings store and view layout commands.
analyzer_test(tst_seriallink serial comport hexviewwidget hexview core)
analyzer_test(tst_formstorage app comport storage core)
analyzer_test(tst_viewcommands view hexviewwidget hexview core)
