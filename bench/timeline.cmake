# src/timeline: painting the timeline's rows over a small and a huge record, its memory per
# event; the export command into a file, beside the export to /dev/null.
analyzer_bench(bench_timelinepanel timeline capture hexview core)
analyzer_bench(bench_exportcommand timeline capture core)
