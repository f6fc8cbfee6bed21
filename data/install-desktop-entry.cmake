# Run by `cmake --install`: writes the desktop entry with the executable's installed path,
# which is known only now (the prefix may be given to `cmake --install`).
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(ANALYZER_EXECUTABLE "${prefix}/${ANALYZER_BINDIR}/analyzer")
set(ANALYZER_EXEC_FIELD "${ANALYZER_EXECUTABLE}")
if(ANALYZER_EXECUTABLE MATCHES "[ \t\"]")
  string(REPLACE "\"" "\\\"" ANALYZER_EXEC_FIELD "${ANALYZER_EXECUTABLE}")
  set(ANALYZER_EXEC_FIELD "\"${ANALYZER_EXEC_FIELD}\"")
endif()
set(destination "$ENV{DESTDIR}${prefix}/${ANALYZER_DATADIR}/applications")
configure_file("${ANALYZER_DESKTOP_TEMPLATE}" "${destination}/analyzer.desktop" @ONLY)
message(STATUS "Installing: ${destination}/analyzer.desktop")
