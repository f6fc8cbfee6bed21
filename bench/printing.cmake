# src/printing: print preview cost, small against huge data, and pages per second into a
# PDF file.
analyzer_bench(bench_print printing hexviewwidget hexview core)
