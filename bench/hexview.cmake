# src/hexview: the byte document, arrival times of received bursts, loading and saving
# large documents.
analyzer_bench(bench_document hexview)
analyzer_bench(bench_arrivaltimes hexview)
analyzer_bench(bench_file hexview)
