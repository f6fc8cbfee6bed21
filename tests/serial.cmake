# src/serial: the serial link, arrival times on their way from the reader thread, the
# capture journal with its recovery at start-up, the line's record, and the subsystem that holds them.
analyzer_test(tst_seriallink serial comport hexviewwidget hexview core)
analyzer_test(tst_seriallink_device serial comport hexviewwidget hexview core)
analyzer_test(tst_serialcommands serial comport hexviewwidget hexview core)
analyzer_test(tst_serialrecord serial comport hexviewwidget hexview capture core)
add_dependencies(tst_serialrecord lineioctl)
target_compile_definitions(tst_serialrecord PRIVATE LINE_PRELOAD_LIBRARY="$<TARGET_FILE:lineioctl>")
analyzer_test(tst_capturejournal app)
