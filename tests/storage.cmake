# src/storage: the INI and XML files and the conversion of stored values.
analyzer_test(tst_inifile storage)
analyzer_test(tst_xmlsettings storage)
analyzer_test(tst_storedvalues storage)
