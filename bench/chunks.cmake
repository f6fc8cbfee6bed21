# Arrival times of received chunks.
analyzer_bench(bench_chunktimes hexview)
# Arrival-time memory of a stream of one-byte reads.
analyzer_bench(bench_bursts comport hexview)
