# cmake --install puts the program where a desktop finds it.
add_test(NAME install_layout
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} "-DPREFIX=${CMAKE_BINARY_DIR}/install test"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.cmake)
