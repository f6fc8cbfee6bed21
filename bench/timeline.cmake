# src/timeline: the export command into a file, beside the export to /dev/null.
analyzer_bench(bench_exportcommand timeline capture core)
