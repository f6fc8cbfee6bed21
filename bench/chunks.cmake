# Arrival times of received chunks.
analyzer_bench(bench_chunktimes hexview)
