# bench_engine: rendering an exercise to a WAV file against its lower bound.
add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(bench_engine PRIVATE morvik_text benchmark::benchmark)
morvik_warnings(bench_engine)
