# bench_listen: the listening decoder's CPU share of one core at 48000 and
# 4000 samples/s, memory over an hour of input fed in live-sized blocks, and
# how late characters come out. listen_corpus writes the test signals and
# scores decoded text for scripts/listen-compare.sh (which runs the reference
# decoder on the same files).
include(${PROJECT_SOURCE_DIR}/tests/support/fist.cmake)

add_executable(bench_listen ${CMAKE_CURRENT_LIST_DIR}/listen_bench.cpp)
target_link_libraries(bench_listen PRIVATE morvik_listen morvik_testfist morvik_text
                      benchmark::benchmark)
morvik_warnings(bench_listen)

add_executable(listen_corpus ${CMAKE_CURRENT_LIST_DIR}/listen_corpus.cpp)
target_link_libraries(listen_corpus PRIVATE morvik_testfist morvik_text)
morvik_warnings(listen_corpus)

# listen_read_floor: a file's bytes read or mapped and added up, nothing else
# (the floor under decoding a file, scripts/listen-compare.sh --speed).
enable_language(C)
add_executable(listen_read_floor ${CMAKE_CURRENT_LIST_DIR}/listen_read_floor.c)
target_compile_options(listen_read_floor PRIVATE -Wall -Wextra)
