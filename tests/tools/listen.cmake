# morvik-listen, run as a process: files of several formats and rates,
# standard input, errors, its pseudo-terminal read by the trainer's own port.
add_unit_test(listen_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/listen_test.cpp
  LIBS morvik_serial morvik_testfist morvik_text morvik_alphabet
  LABELS tools listen)
target_compile_definitions(listen_test PRIVATE MORVIK_LISTEN="$<TARGET_FILE:morvik-listen>"
                           MORVIK_RENDER="$<TARGET_FILE:morvik-render>")
add_dependencies(listen_test morvik-listen morvik-render)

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

# No tool loads Qt (only the trainer does): ldd of each lists no Qt library.
add_test(NAME tools_link_no_qt
  COMMAND sh -c "for t in \"$@\"; do ldd \"$t\" >/dev/null || exit 1; \
    if ldd \"$t\" | grep -i libqt; then echo \"$t links Qt\"; exit 1; fi; done" no-qt
    $<TARGET_FILE:morvik-render> $<TARGET_FILE:morvik-score> $<TARGET_FILE:morvik-listen>
    $<TARGET_FILE:morvik-keysim> $<TARGET_FILE:morvik-course>)
set_tests_properties(tools_link_no_qt PROPERTIES LABELS "tools;listen")
