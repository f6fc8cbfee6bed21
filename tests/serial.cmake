# src/serial: the serial link, and arrival times on their way from the reader thread.
analyzer_test(tst_seriallink serial comport hexviewwidget hexview core)
analyzer_test(tst_arrival_link serial comport hexviewwidget hexview core)
