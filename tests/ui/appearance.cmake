# Tests of the panel swap, the dark look, the restart and the about box.
add_unit_test(appearance_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/appearance_test.cpp
  LIBS morvik_ui Qt6::Test
  LABELS ui)

# The restart, end to end: the real program on a virtual display.
include(${CMAKE_CURRENT_LIST_DIR}/restart.cmake)
