# src/comport: the port over pty pairs, its settings selectors, its reader thread (with the
# bursts it gathers reads into) and the watch for a lost device.
analyzer_test(tst_comport_settings comport core)
analyzer_test(tst_comport_open comport core)
analyzer_test(tst_comport_receive comport core)
analyzer_test(tst_comport_write comport core)
analyzer_test(tst_comport_line comport core)
analyzer_test(tst_comport_enumeration comport core)
analyzer_test(tst_comcombobox comportwidget comport core)
analyzer_test(tst_portreader comport core)
analyzer_test(tst_portreader_bursts comport hexview core)
analyzer_test(tst_devicewatcher comport core)
analyzer_test(tst_readbursts comport core)
