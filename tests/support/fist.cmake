# The test signals' keyer and scorer (fist.*), for the tests and the
# benchmarks alike: whichever is configured first defines it.
if(NOT TARGET morvik_testfist)
  add_library(morvik_testfist STATIC ${CMAKE_CURRENT_LIST_DIR}/fist.h
                                     ${CMAKE_CURRENT_LIST_DIR}/fist.cpp)
  target_include_directories(morvik_testfist PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(morvik_testfist PUBLIC morvik_engine PRIVATE morvik_alphabet)
  morvik_warnings(morvik_testfist)
endif()
