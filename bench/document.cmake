# The hex view's byte document.
analyzer_bench(bench_document hexview)
