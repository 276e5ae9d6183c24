# Tests of the trainer window: its start state, the reception drill and the
# answer check.
add_unit_test(window_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/window_test.cpp
  LIBS morvik_ui Qt6::Test
  LABELS ui)
# The real program, for what only its main() sets up.
target_compile_definitions(window_test PRIVATE MORVIK_EXE="$<TARGET_FILE:morvik>")
add_dependencies(window_test morvik)

# Pictures of the window for the README (scripts/screenshot.sh).
add_executable(window_screenshots ${CMAKE_CURRENT_LIST_DIR}/screenshots_main.cpp)
target_link_libraries(window_screenshots PRIVATE morvik_ui Qt6::Test)
morvik_warnings(window_screenshots)
