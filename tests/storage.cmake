# src/storage: the INI and XML files, the conversion of stored values and the receive
# journal file.
analyzer_test(tst_inifile storage)
analyzer_test(tst_xmlsettings storage)
analyzer_test(tst_storedvalues storage)
analyzer_test(tst_journalfile storage core)
