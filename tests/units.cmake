# Small pure units of the hex view and the storage layer.
analyzer_test(tst_translation hexview)
analyzer_test(tst_offsetformat hexview)
analyzer_test(tst_inifile storage)
analyzer_test(tst_xmlsettings storage)
