# The hex view's byte document (no widgets).
analyzer_test(tst_hexdocument_layout hexview)
analyzer_test(tst_hexdocument_edit hexview)
analyzer_test(tst_hexdocument_model hexview)
analyzer_test(tst_hexbytecopy hexview)
analyzer_test(tst_hexdocument_search hexview)
analyzer_test(tst_hexdocument_file hexview)
