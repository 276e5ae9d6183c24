# The window from the keyboard alone, and what assistive technology reads:
# the tab order, every control's accessible name, a whole drill by keys, and
# a visible focus in both looks.
add_unit_test(keyboard_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/keyboard_test.cpp
  LIBS morvik_ui morvik_testpty Qt6::Test
  LABELS ui)
