# src/timeline: the rows over the line's record, and the panel in the real main window.
analyzer_test(tst_timeline timeline capture hexview core)
analyzer_test(tst_timeline_repaint timeline capture hexview core)
analyzer_test(tst_timeline_window app)
