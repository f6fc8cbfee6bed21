# Conversion of stored values, window placement and where the settings files live.
analyzer_test(tst_storedvalues storage)
analyzer_test(tst_settingslocation app)
