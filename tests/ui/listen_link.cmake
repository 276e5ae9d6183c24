# The transmission drill end to end with morvik-listen as the key decoder:
# a keyed recording decoded at its own pace into the window's port.
add_unit_test(listen_link_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/listen_link_test.cpp
  LIBS morvik_ui morvik_testfist Qt6::Test
  LABELS ui serial listen)
target_compile_definitions(listen_link_test PRIVATE MORVIK_LISTEN="$<TARGET_FILE:morvik-listen>"
  MORVIK_RENDER="$<TARGET_FILE:morvik-render>")
add_dependencies(listen_link_test morvik-listen morvik-render)
