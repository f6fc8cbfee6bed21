# src/document: Replace All, Find Next, Convert and the undo of a Replace All through the
# main window.
analyzer_bench(bench_search app Qt6::Test)
