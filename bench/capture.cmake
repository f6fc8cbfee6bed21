# src/capture: appending while a view reads, memory per event, the capture file.
analyzer_bench(bench_capture capture core)
# The capture journal: recovering a 1 GiB journal, and its file per received byte.
analyzer_bench(bench_journal serial capture hexview)
# The timeline export beside xxd, and analyzer-timeline on a saved capture.
analyzer_bench(bench_timeline capture core Qt6::Core)
target_compile_definitions(bench_timeline PRIVATE TIMELINE_PROGRAM="$<TARGET_FILE:analyzer-timeline>")
add_dependencies(bench_timeline analyzer-timeline)
