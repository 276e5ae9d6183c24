# The terminal guard of the drills on real pseudo-terminals: a small program
# enters raw mode and leaves by each way out (return, exception, exit,
# signals, crashes, the terminal closing); the terminal's settings must be
# as before.
add_executable(terminal_probe ${CMAKE_CURRENT_LIST_DIR}/terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE morvik_cli)
morvik_warnings(terminal_probe)
add_unit_test(terminal_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/terminal_test.cpp
  LIBS util
  LABELS tools)
target_compile_definitions(terminal_test PRIVATE
  MORVIK_TERMINAL_PROBE="$<TARGET_FILE:terminal_probe>")
add_dependencies(terminal_test terminal_probe)
