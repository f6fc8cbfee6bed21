# The core folder's small pure units.
analyzer_test(tst_hexdigits core)
