# src/timeline: the rows over the line's record, the panel in the real main window, and the
# export command over a record into every kind of target.
analyzer_test(tst_timeline timeline capture hexview core)
analyzer_test(tst_timeline_repaint timeline capture hexview core)
analyzer_test(tst_timeline_window app)
analyzer_test(tst_timelineexportcommands timeline capture core)
