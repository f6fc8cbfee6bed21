analyzer_test(tst_portreader comport core)
