# src/storage: the settings file's start-up and close cost for the program's own and
# hostile files.
analyzer_bench(bench_settings storage)
