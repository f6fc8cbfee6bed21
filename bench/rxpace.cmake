# CPU share of the program while a line sends small chunks at a steady pace.
analyzer_bench(bench_rxpace app)
