# morvik-course, run as a learner and a script would: lessons read back from
# their audio, copies scored, the profile checked with SQLite itself.
find_package(SQLite3 REQUIRED)
add_unit_test(course_test QT_APP
  SOURCES course_test.cpp
  LIBS morvik_practice SQLite::SQLite3 Qt6::Gui
  LABELS tools)
target_compile_definitions(course_test PRIVATE MORVIK_COURSE_BIN="$<TARGET_FILE:morvik-course>")
add_dependencies(course_test morvik-course)
