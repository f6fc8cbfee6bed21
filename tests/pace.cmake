# Bursts of device reads and how the reader gathers them.
analyzer_test(tst_readbursts comport core)
