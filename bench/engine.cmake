# bench_engine: rendering an exercise to a WAV file against its lower bound.
add_executable(bench_engine ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
target_link_libraries(bench_engine PRIVATE morvik_text benchmark::benchmark)
morvik_warnings(bench_engine)

# Whole processes side by side (scripts/render-compare.sh): morvik-render
# against a plain C program that writes the same bytes with one sin() per
# tone sample, timed and measured by proctime.
enable_language(C)
add_executable(render_floor ${CMAKE_CURRENT_LIST_DIR}/render_floor.c)
target_link_libraries(render_floor PRIVATE m)
target_compile_options(render_floor PRIVATE -Wall -Wextra)
add_executable(proctime ${CMAKE_CURRENT_LIST_DIR}/proctime.cpp)
morvik_warnings(proctime)
