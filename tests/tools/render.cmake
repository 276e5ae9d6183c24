# Tests of the render tool: runs the built morvik-render.
add_unit_test(render_test QT_APP SOURCES render_test.cpp LIBS morvik_text)
target_compile_definitions(render_test PRIVATE MORVIK_RENDER_BIN="$<TARGET_FILE:morvik-render>")
add_dependencies(render_test morvik-render)
