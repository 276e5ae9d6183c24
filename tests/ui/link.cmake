# The window's serial port and Rx/Tx modes, on real pseudo-terminals.
add_unit_test(link_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_test.cpp
  LIBS morvik_ui morvik_serial morvik_testpty Qt6::Test
  LABELS ui serial)
target_compile_definitions(link_test PRIVATE MORVIK_KEYSIM="$<TARGET_FILE:morvik-keysim>")
add_dependencies(link_test morvik-keysim)
