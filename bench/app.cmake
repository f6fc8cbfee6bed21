# src/app: idle pass cost, receiving into the real main window, and the program's CPU share
# while a line sends small bursts at a steady pace.
analyzer_bench(bench_app app Qt6::Test)
analyzer_bench(bench_rxpace app)
