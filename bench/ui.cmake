# bench_ui: the reception drill in the real window, offscreen.
add_executable(bench_ui ${CMAKE_CURRENT_LIST_DIR}/ui_bench.cpp)
target_link_libraries(bench_ui PRIVATE morvik_ui Qt6::Test benchmark::benchmark)
morvik_warnings(bench_ui)

# Start-up of the trainer's window against a bare Qt window.
include(${CMAKE_CURRENT_LIST_DIR}/startup.cmake)
