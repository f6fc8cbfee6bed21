# src/comport: the arrival-time memory of a stream of one-byte reads.
analyzer_bench(bench_bursts comport hexview)
# The line monitor's stop and report times over the tests' line preload.
analyzer_bench(bench_linemonitor comport core)
add_dependencies(bench_linemonitor lineioctl)
target_compile_definitions(bench_linemonitor PRIVATE LINE_PRELOAD_LIBRARY="$<TARGET_FILE:lineioctl>")
