# src/view: view layout commands, the translation table file format and its editor.
analyzer_test(tst_viewcommands view hexviewwidget hexview core)
analyzer_test(tst_translationtablefile view storage hexview core)
analyzer_test(tst_customtranslation view hexviewwidget hexview storage core)
