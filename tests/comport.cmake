# src/comport: the port over pty pairs, its settings selectors, its reader thread and the
# watch for a lost device.
analyzer_test(tst_comport comportwidget comport core)
analyzer_test(tst_portreader comport core)
analyzer_test(tst_portreader_chunks comport core)
analyzer_test(tst_devicewatcher comport core)
