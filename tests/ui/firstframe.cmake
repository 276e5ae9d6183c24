# The window's first frame on a private Xvfb display is the whole window.
add_executable(firstframe_test ${CMAKE_CURRENT_LIST_DIR}/firstframe_test.cpp)
morvik_warnings(firstframe_test)
target_link_libraries(firstframe_test PRIVATE morvik_ui Qt6::Test GTest::gtest)
add_test(NAME FirstFrame.OnXIsTheWholeWindow COMMAND firstframe_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# libxkbcommon-x11 hands strndup() atom names that are not NUL-terminated
# (see restart.cmake).
set_tests_properties(FirstFrame.OnXIsTheWholeWindow
  PROPERTIES LABELS "ui;display" TIMEOUT 120
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")
