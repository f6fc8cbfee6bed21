# src/storage: the settings file's start-up and close cost for the program's own and
# hostile files.
analyzer_bench(bench_settings storage)
# The capture journal: recovering a 1 GiB journal, and its file per received byte.
analyzer_bench(bench_journal serial storage hexview)
