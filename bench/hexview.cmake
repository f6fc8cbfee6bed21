# src/hexview: the byte document, arrival times of received chunks, loading and saving
# large documents.
analyzer_bench(bench_document hexview)
analyzer_bench(bench_chunktimes hexview)
analyzer_bench(bench_file hexview)
