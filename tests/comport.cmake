# src/comport: the port over pty pairs, its settings selectors, its reader thread (with the
# bursts it gathers reads into) and the watch for a lost device.
analyzer_test(tst_comport comportwidget comport core)
analyzer_test(tst_portreader comport core)
analyzer_test(tst_portreader_bursts comport hexview core)
analyzer_test(tst_devicewatcher comport core)
analyzer_test(tst_readbursts comport core)
