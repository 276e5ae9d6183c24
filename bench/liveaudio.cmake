# liveaudio_latency: how soon the tools' audio layer is heard (play request
# to sound on a null sink's monitor, the next sound on an open stream, stop
# to silence). scripts/bench.sh runs it on a private sound server.
add_library(monitor_watch STATIC ${CMAKE_CURRENT_LIST_DIR}/monitor_watch.cpp)
target_include_directories(monitor_watch PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(monitor_watch PUBLIC morvik_liveaudio)
morvik_warnings(monitor_watch)

add_executable(liveaudio_latency ${CMAKE_CURRENT_LIST_DIR}/liveaudio_latency.cpp)
target_link_libraries(liveaudio_latency PRIVATE monitor_watch morvik_liveaudio)
morvik_warnings(liveaudio_latency)

# course_drill_latency: morvik-course drill on a pty, from the learner's key
# to the next sound on the sink's monitor. scripts/bench.sh runs it on the
# same private sound server.
add_executable(course_drill_latency ${CMAKE_CURRENT_LIST_DIR}/course_drill_latency.cpp)
target_link_libraries(course_drill_latency PRIVATE monitor_watch morvik_liveaudio util)
morvik_warnings(course_drill_latency)
