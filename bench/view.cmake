# src/view: reading translation table files.
analyzer_bench(bench_translationtable view storage hexview core)
