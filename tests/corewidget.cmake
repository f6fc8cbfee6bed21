# src/core/widget: widgets every view shares.
analyzer_test(tst_quietscrollbar corewidget core)
