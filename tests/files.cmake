# File commands, bookmarks and safe saving.
analyzer_test(tst_filecommands document hexviewwidget hexview storage core)
analyzer_test(tst_hexdocument_safesave hexview core)
analyzer_test(tst_mainwindow_files app)
analyzer_test(tst_filedialogs app)
