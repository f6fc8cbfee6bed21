# Find, replace, goto and convert: entry parsers, the commands through their dialogs, and
# received data arriving while they run.
analyzer_test(tst_searchentries document)
analyzer_test(tst_searchcommands app document hexviewwidget hexview core)
analyzer_test(tst_searchreceive document serial comport hexviewwidget hexview core)
