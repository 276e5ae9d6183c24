# morvik-keysim, run as a process and read through the real serial port.
add_unit_test(keysim_test QT_APP
  SOURCES keysim_test.cpp
  LIBS morvik_serial
  LABELS tools serial)
target_compile_definitions(keysim_test PRIVATE MORVIK_KEYSIM="$<TARGET_FILE:morvik-keysim>")
add_dependencies(keysim_test morvik-keysim)
