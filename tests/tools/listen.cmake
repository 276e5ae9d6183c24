# morvik-listen, run as a process: files of several formats and rates,
# standard input, errors, its pseudo-terminal read by the trainer's own port.
add_unit_test(listen_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/listen_test.cpp
  LIBS morvik_serial morvik_testfist morvik_text
  LABELS tools listen)
target_compile_definitions(listen_test PRIVATE MORVIK_LISTEN="$<TARGET_FILE:morvik-listen>")
add_dependencies(listen_test morvik-listen)

# Live capture from the private sound server's microphone (scripts/test.sh
# sets it up); it holds the "sound" lock like every test that plays sound.
add_executable(listen_live_test ${CMAKE_CURRENT_LIST_DIR}/listen_live_test.cpp)
morvik_warnings(listen_live_test)
target_link_libraries(listen_live_test PRIVATE morvik_testfist morvik_text morvik_testmain)
target_compile_definitions(listen_live_test PRIVATE MORVIK_LISTEN="$<TARGET_FILE:morvik-listen>")
add_dependencies(listen_live_test morvik-listen)
gtest_discover_tests(listen_live_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS "tools;listen;sound" RESOURCE_LOCK sound TIMEOUT 60)

# The JSON escaper of morvik_cli.
add_unit_test(cli_json_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_test.cpp LIBS morvik_cli
  LABELS tools)
