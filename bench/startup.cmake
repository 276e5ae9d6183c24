# Start-up to the first painted window: the trainer's window against one
# QLabel, each started by startup_compare (scripts/bench.sh runs it on a
# virtual display).
add_executable(startup_trainer ${CMAKE_CURRENT_LIST_DIR}/startup_main.cpp)
target_compile_definitions(startup_trainer PRIVATE MORVIK_STARTUP_TRAINER)
target_link_libraries(startup_trainer PRIVATE morvik_ui)
morvik_warnings(startup_trainer)
add_executable(startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup_main.cpp)
target_link_libraries(startup_bare PRIVATE Qt6::Widgets)
morvik_warnings(startup_bare)
add_executable(startup_compare ${CMAKE_CURRENT_LIST_DIR}/startup_compare.cpp)
morvik_warnings(startup_compare)
