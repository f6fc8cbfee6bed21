# Installs the build into a scratch prefix (with a blank in its path, as a home folder may
# have) and checks that the program, its desktop entry and its icon are where a desktop
# looks, and that the entry starts the installed program.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE rc
                OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(installed bin/analyzer bin/analyzer-timeline share/applications/analyzer.desktop
                  share/icons/hicolor/scalable/apps/analyzer.svg)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "not installed: ${installed}")
  endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/bin" OR IS_DIRECTORY "${PREFIX}/bin/analyzer")
  message(FATAL_ERROR "bin/analyzer is no program file")
endif()
file(STRINGS "${PREFIX}/share/applications/analyzer.desktop" entry)
foreach(expected "[Desktop Entry]" "Type=Application" "Exec=\"${PREFIX}/bin/analyzer\" %f"
                 "TryExec=${PREFIX}/bin/analyzer" "Icon=analyzer")
  list(FIND entry "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "desktop entry lacks the line: ${expected}\n${entry}")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/analyzer.desktop" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "desktop-file-validate refused the entry")
  endif()
endif()
file(REMOVE_RECURSE "${PREFIX}")
