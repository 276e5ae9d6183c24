# morvik-course, run as a learner and a script would: lessons read back from
# their audio, copies scored, the profile checked with SQLite itself.
find_package(SQLite3 REQUIRED)
add_unit_test(course_test QT_APP
  SOURCES course_test.cpp course_support.h
  LIBS morvik_practice SQLite::SQLite3 Qt6::Gui
  LABELS tools)
target_compile_definitions(course_test PRIVATE MORVIK_COURSE_BIN="$<TARGET_FILE:morvik-course>")
add_dependencies(course_test morvik-course)

# kill -9 during 200 scores and two scores at once: 200 processes one after
# another, which the sanitizer build starts slowly, so more time than
# add_unit_test gives.
add_executable(course_kill_test course_kill_test.cpp course_support.h)
morvik_warnings(course_kill_test)
target_link_libraries(course_kill_test PRIVATE SQLite::SQLite3 morvik_testmain)
target_compile_definitions(course_kill_test PRIVATE
  MORVIK_COURSE_BIN="$<TARGET_FILE:morvik-course>")
add_dependencies(course_kill_test morvik-course)
gtest_discover_tests(course_kill_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 LABELS tools)
