# src/document: file commands and dialogs, the typed search entries, find, replace, goto and
# convert through their dialogs, and received data arriving while they run.
analyzer_test(tst_filecommands document hexviewwidget hexview storage core)
analyzer_test(tst_filedialogs app)
analyzer_test(tst_searchentries document)
analyzer_test(tst_editdialogs app document hexviewwidget hexview core)
analyzer_test(tst_editdialogs_receiving document serial comport hexviewwidget hexview core)
