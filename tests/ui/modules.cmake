# The window when its player or serial port module is missing.
add_unit_test(modules_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/modules_test.cpp
  LIBS morvik_ui morvik_modules Qt6::Test
  LABELS ui)
