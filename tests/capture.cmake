# src/capture: the line's record, read while it grows, its file and its journal.
analyzer_test(tst_capturelog capture core)
analyzer_test(tst_capturefile capture core)
analyzer_test(tst_journalfile capture core)
analyzer_test(tst_timelineexport capture core)
target_compile_definitions(tst_timelineexport PRIVATE TIMELINE_PROGRAM="$<TARGET_FILE:analyzer-timeline>")
add_dependencies(tst_timelineexport analyzer-timeline)
