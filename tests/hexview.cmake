# src/hexview: the byte document (no widgets), its arrival times and their times file, offset
# formats and translations.
analyzer_test(tst_hexdocument_layout hexview)
analyzer_test(tst_hexdocument_edit hexview)
analyzer_test(tst_hexdocument_search hexview)
analyzer_test(tst_hexdocument_file hexview)
analyzer_test(tst_hexdocument_safesave hexview core)
analyzer_test(tst_hexdocument_times hexview)
analyzer_test(tst_hexchunktimes hexview)
analyzer_test(tst_hexchunktooltip hexview)
analyzer_test(tst_translation hexview)
analyzer_test(tst_offsetformat hexview)
analyzer_test(tst_timesfile hexview core)
