# morvik-render's practice files, read back with libsndfile, and decoded
# again by morvik-listen where the build has it.
add_unit_test(render_practice_test QT_APP
  SOURCES render_practice_test.cpp
  LIBS morvik_practice PkgConfig::SNDFILE
  LABELS tools)
target_compile_definitions(render_practice_test PRIVATE
  MORVIK_RENDER_BIN="$<TARGET_FILE:morvik-render>"
  MORVIK_SCORE_BIN="$<TARGET_FILE:morvik-score>")
add_dependencies(render_practice_test morvik-render morvik-score)
if(TARGET morvik-listen)
  target_compile_definitions(render_practice_test PRIVATE
    MORVIK_LISTEN_BIN="$<TARGET_FILE:morvik-listen>")
  add_dependencies(render_practice_test morvik-listen)
endif()
