# Shared build settings for the project's own targets.

# Warnings for one of our targets, errors when MORVIK_WERROR is on (CI), and
# the sanitizers when MORVIK_SANITIZE is on.
function(morvik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(MORVIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(MORVIK_SANITIZE)
    target_compile_options(${target} PRIVATE
      -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  target_compile_features(${target} PUBLIC cxx_std_20)
endfunction()

# add_unit_test(name [QT_APP] SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [TIMEOUT s])
# Builds one GoogleTest binary and registers its cases with ctest. QT_APP
# gives it a main() that creates a QApplication (offscreen unless a platform
# is set) before the tests run. TIMEOUT (120 s unless given) is per case:
# long tables of decoded files need more in the sanitizer build.
function(add_unit_test name)
  cmake_parse_arguments(T "QT_APP" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  morvik_warnings(${name})
  if(T_QT_APP)
    target_link_libraries(${name} PRIVATE ${T_LIBS} morvik_testmain)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
