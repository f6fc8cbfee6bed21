# src/comport: the arrival-time memory of a stream of one-byte reads.
analyzer_bench(bench_bursts comport hexview)
