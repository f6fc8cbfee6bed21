# src/hexview/widget: painting cost of the hex view, small against huge data.
analyzer_bench(bench_paint hexviewwidget hexview core)
