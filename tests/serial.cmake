# src/serial: the serial link, arrival times on their way from the reader thread, the
# capture journal with its recovery at start-up, the line's record, and the subsystem that holds them.
analyzer_test(tst_seriallink serial comport hexviewwidget hexview core)
analyzer_test(tst_seriallink_device serial comport hexviewwidget hexview core)
analyzer_test(tst_serialcommands serial comport hexviewwidget hexview core)
analyzer_test(tst_serialrecord serial comport hexviewwidget hexview capture core)
analyzer_test(tst_capturejournal app)
