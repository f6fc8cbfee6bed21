# src/core: the small pure units, the frame throttle and the one layer every reader and
# writer of files goes through.
analyzer_test(tst_hexdigits core)
analyzer_test(tst_filedescriptor core)
analyzer_test(tst_filename core)
analyzer_test(tst_fileread core)
analyzer_test(tst_filewrite core)
analyzer_test(tst_framethrottle core)
analyzer_test(tst_smallfiles_targets view storage core)
