# Tests of the panel swap, the dark look, the restart and the about box.
add_unit_test(appearance_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appearance_test.cpp
  LIBS morvik_ui Qt6::Test
  LABELS ui)

# The restart, end to end: the real program on a virtual display.
include(${CMAKE_CURRENT_LIST_DIR}/restart.cmake)

# Pictures of the dark look for the README (scripts/screenshot.sh).
add_executable(dark_screenshots ${CMAKE_CURRENT_LIST_DIR}/dark_screenshots_main.cpp)
target_link_libraries(dark_screenshots PRIVATE morvik_ui Qt6::Test)
morvik_warnings(dark_screenshots)
