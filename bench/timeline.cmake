# src/timeline: painting the timeline's rows over a small and a huge record, its memory per event.
analyzer_bench(bench_timelinepanel timeline capture hexview core)
