# Custom translation: the table file format and the editor dialog.
analyzer_test(tst_translationtablefile view storage hexview core)
analyzer_test(tst_customtranslation view hexviewwidget hexview storage core)
analyzer_test(tst_mainwindow_customtranslation app)
