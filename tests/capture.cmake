# src/capture: the line's record, read while it grows, and its file.
analyzer_test(tst_capturelog capture core)
analyzer_test(tst_capturefile capture core)
