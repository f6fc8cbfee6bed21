# Arrival times kept by the document through its edits, and their path from the reader thread.
analyzer_test(tst_hexdocument_times hexview)
analyzer_test(tst_arrival_link serial comport hexviewwidget hexview core)
analyzer_test(tst_portreader_chunks comport hexview core)
