# Arrival times of received chunks and watching for a lost device.
analyzer_test(tst_hexchunktimes hexview)
analyzer_test(tst_hexchunktooltip hexview)
analyzer_test(tst_devicewatcher comport core)
