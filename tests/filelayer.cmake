# The one layer every reader and writer of files goes through.
analyzer_test(tst_fileread core)
analyzer_test(tst_filewrite core)
analyzer_test(tst_filewriters view storage core)
