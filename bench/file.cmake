# Loading and saving large documents.
analyzer_bench(bench_file hexview)
