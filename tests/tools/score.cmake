# morvik-score, run as a process.
add_unit_test(score_test QT_APP SOURCES score_test.cpp LIBS Qt6::Core LABELS tools)
target_compile_definitions(score_test PRIVATE MORVIK_SCORE_BIN="$<TARGET_FILE:morvik-score>")
add_dependencies(score_test morvik-score)
