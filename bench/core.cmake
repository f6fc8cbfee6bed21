# src/core: the file layer, what a safe write costs beside the plain system calls.
analyzer_bench(bench_filelayer core)
