# bench_practice: scoring a 100 KB copy, the practice keyer and the text
# normaliser. scripts/practice-compare.sh times the tools as whole processes.
add_executable(bench_practice ${CMAKE_CURRENT_LIST_DIR}/practice_bench.cpp)
target_link_libraries(bench_practice PRIVATE morvik_practice morvik_text benchmark::benchmark)
morvik_warnings(bench_practice)
