# The theme button's restart, end to end: the test starts its own Xvfb, shows
# the real window on it, clicks the theme button twice and expects the old
# window to close and a new `morvik` process to show a fresh window. The two
# extra arguments must reach the new process unchanged.
add_executable(restart_e2e_test ${CMAKE_CURRENT_LIST_DIR}/restart_e2e_test.cpp)
morvik_warnings(restart_e2e_test)
target_link_libraries(restart_e2e_test PRIVATE morvik_ui Qt6::Test GTest::gtest)
target_compile_definitions(restart_e2e_test PRIVATE MORVIK_EXE="$<TARGET_FILE:morvik>")
add_dependencies(restart_e2e_test morvik)
add_test(NAME Restart.SecondThemeClickStartsAFreshInstanceOnADisplay
  COMMAND restart_e2e_test "two words" --any-option
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# libxkbcommon-x11 (used by Qt on X11) hands strndup() atom names that are
# not NUL-terminated; AddressSanitizer's strict string checks report that as
# an overflow. They stay on for the rest of the suite.
set_tests_properties(Restart.SecondThemeClickStartsAFreshInstanceOnADisplay
  PROPERTIES LABELS "ui;display" TIMEOUT 120
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
