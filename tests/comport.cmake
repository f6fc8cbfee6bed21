analyzer_test(tst_comport comport core)
