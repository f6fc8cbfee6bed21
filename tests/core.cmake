# src/core: the small pure units.
analyzer_test(tst_hexdigits core)
