# morvik-course, run as a learner and a script would: lessons read back from
# their audio, copies scored, the profile checked with SQLite itself.
find_package(SQLite3 REQUIRED)
add_unit_test(course_test QT_APP
  SOURCES course_test.cpp course_support.h
  LIBS SQLite::SQLite3
  LABELS tools)
target_compile_definitions(course_test PRIVATE MORVIK_COURSE_BIN="$<TARGET_FILE:morvik-course>"
                           MORVIK_RENDER_BIN="$<TARGET_FILE:morvik-render>"
                           MORVIK_COURSE_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
add_dependencies(course_test morvik-course morvik-render)

# The long runs: thirty five-minute lessons rendered and decoded, kill -9
# during 200 scores, two scores at once. Hundreds of processes one after
# another, which the sanitizer build starts slowly on a busy machine: more
# time than add_unit_test gives.
add_executable(course_long_test course_long_test.cpp course_support.h)
morvik_warnings(course_long_test)
target_link_libraries(course_long_test PRIVATE morvik_practice SQLite::SQLite3 Qt6::Gui
                      morvik_testmain)
target_compile_definitions(course_long_test PRIVATE
  MORVIK_COURSE_BIN="$<TARGET_FILE:morvik-course>")
add_dependencies(course_long_test morvik-course)
gtest_discover_tests(course_long_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 900 LABELS tools)

# The live drills on a real pty with the private sound server: what the
# sink plays is decoded from its monitor, the session checked in the
# profile, a killed drill leaves the terminal as it was. They play sound, so
# they hold the "sound" lock.
add_executable(course_drill_test ${CMAKE_CURRENT_LIST_DIR}/course_drill_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/course_pty.h)
morvik_warnings(course_drill_test)
target_link_libraries(course_drill_test PRIVATE morvik_testsql util morvik_testmonitor
                      GTest::gtest GTest::gtest_main)
target_compile_definitions(course_drill_test PRIVATE
  MORVIK_COURSE_BIN="$<TARGET_FILE:morvik-course>")
add_dependencies(course_drill_test morvik-course)
gtest_discover_tests(course_drill_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS sound RESOURCE_LOCK sound TIMEOUT 180)

# The sending drill: keying played into the test sound server's microphone,
# or written into a pty that plays the key decoder. It plays sound, so it
# holds the "sound" lock.
add_executable(course_send_test ${CMAKE_CURRENT_LIST_DIR}/course_send_test.cpp
               ${CMAKE_CURRENT_LIST_DIR}/course_pty.h)
morvik_warnings(course_send_test)
target_link_libraries(course_send_test PRIVATE morvik_practice morvik_testsql util GTest::gtest
                      GTest::gtest_main)
target_compile_definitions(course_send_test PRIVATE
  MORVIK_COURSE_BIN="$<TARGET_FILE:morvik-course>"
  MORVIK_RENDER_BIN="$<TARGET_FILE:morvik-render>")
add_dependencies(course_send_test morvik-course morvik-render)
gtest_discover_tests(course_send_test
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  DISCOVERY_TIMEOUT 60
  PROPERTIES LABELS sound RESOURCE_LOCK sound TIMEOUT 300)
