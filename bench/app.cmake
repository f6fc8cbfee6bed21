# The application shell: idle pass cost and receiving into the real main window.
analyzer_bench(bench_app app Qt6::Test)
