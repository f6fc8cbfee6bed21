# src/timeline: the export command over a record, into every kind of target.
analyzer_test(tst_timelineexportcommands timeline capture core)
