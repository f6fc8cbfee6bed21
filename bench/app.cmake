# src/app: idle pass cost, receiving into the real main window, and the program's CPU share
# while a line sends small bursts at a steady pace, beside a minimal window's (rxpace_floor).
analyzer_bench(bench_app app Qt6::Test)
analyzer_bench(bench_rxpace app)
add_executable(rxpace_floor rxpace_floor.cpp)
target_link_libraries(rxpace_floor PRIVATE Qt6::Widgets)
add_dependencies(bench_rxpace rxpace_floor)
