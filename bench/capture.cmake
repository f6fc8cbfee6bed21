# src/capture: appending while a view reads, memory per event, the capture file.
analyzer_bench(bench_capture capture core)
