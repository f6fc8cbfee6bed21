# src/comport: the port over pty pairs, its settings selectors, its reader thread (with the
# bursts it gathers reads into), the watch for a lost device and the line monitor.
analyzer_test(tst_comport_settings comport core)
analyzer_test(tst_comport_open comport core)
analyzer_test(tst_comport_receive comport core)
analyzer_test(tst_comport_write comport core)
analyzer_test(tst_comport_line comport core)
analyzer_test(tst_comport_enumeration comport core)
analyzer_test(tst_comcombobox comportwidget comport core)
analyzer_test(tst_portreader comport core)
analyzer_test(tst_portreader_bursts comport hexview core)
analyzer_test(tst_devicewatcher comport core)
analyzer_test(tst_readbursts comport core)
# The line preload: answers the modem-line ioctls of a scripted pty (linescript.h) in a child
# the line monitor's test starts, so the port's own calls run against lines the test moves.
add_library(lineioctl SHARED lineioctl.cpp)
target_link_libraries(lineioctl PRIVATE ${CMAKE_DL_LIBS})
analyzer_test(tst_linemonitor comport core)
add_dependencies(tst_linemonitor lineioctl)
target_compile_definitions(tst_linemonitor PRIVATE LINE_PRELOAD_LIBRARY="$<TARGET_FILE:lineioctl>")
