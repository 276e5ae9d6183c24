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
# The same QLabel at the trainer's size, with its style and background: the
# part of the difference that is the window's size (drawing, the backing
# store, the server's copy).
add_executable(startup_bare_sized ${CMAKE_CURRENT_LIST_DIR}/startup_main.cpp)
target_compile_definitions(startup_bare_sized PRIVATE MORVIK_STARTUP_SIZED)
target_link_libraries(startup_bare_sized PRIVATE Qt6::Widgets)
morvik_warnings(startup_bare_sized)
# One QLabel that loads the libraries the trainer links besides Qt Widgets
# (Qt Multimedia and Qt SerialPort and what they pull in): what loading the
# player's and the serial port's libraries only on first use could give.
add_executable(startup_bare_linked ${CMAKE_CURRENT_LIST_DIR}/startup_main.cpp)
target_link_options(startup_bare_linked PRIVATE "LINKER:--no-as-needed")
target_link_libraries(startup_bare_linked PRIVATE Qt6::Widgets Qt6::Multimedia Qt6::SerialPort)
morvik_warnings(startup_bare_linked)
add_executable(startup_compare ${CMAKE_CURRENT_LIST_DIR}/startup_compare.cpp)
morvik_warnings(startup_compare)
# The same windows measured from outside: process start to the first X
# DAMAGE on a window of the program (bench/startup-damage.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(XCB_DAMAGE IMPORTED_TARGET xcb xcb-damage)
if(XCB_DAMAGE_FOUND)
  add_executable(startup_damage ${CMAKE_CURRENT_LIST_DIR}/startup_damage.cpp)
  target_link_libraries(startup_damage PRIVATE PkgConfig::XCB_DAMAGE)
  morvik_warnings(startup_damage)
else()
  message(STATUS "xcb-damage not found (libxcb-damage0-dev): no startup_damage")
endif()
# The player module's loading at the first Start (startup-damage.sh).
add_executable(startup_firstplay ${CMAKE_CURRENT_LIST_DIR}/startup_firstplay.cpp)
target_link_libraries(startup_firstplay PRIVATE morvik_audio Qt6::Core)
add_dependencies(startup_firstplay ${MORVIK_MODULES})
morvik_warnings(startup_firstplay)
