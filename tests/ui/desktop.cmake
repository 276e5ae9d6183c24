# The window as a desktop shows it: direction, button heights, the speed's
# suggestions, the port field, the names for the desktop and screen readers.
add_unit_test(desktop_test QT_APP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_test.cpp
  LIBS morvik_ui Qt6::Test
  LABELS ui)

# The window on a real desktop, each check a script that starts what it
# needs in private runtime folders:
# - what a screen-reader user hears (scripts/atspi-check.sh): Xvfb, the
#   accessibility bus and Orca; AT-SPI holds the port status's text after
#   Open on a port that cannot be opened and the error count after Check,
#   and Orca speaks both.
add_test(NAME Desktop.ScreenReaderHearsThePortStatusAndTheErrorCount
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/atspi-check.sh $<TARGET_FILE:morvik>)
set_tests_properties(Desktop.ScreenReaderHearsThePortStatusAndTheErrorCount
  PROPERTIES LABELS "ui;display" TIMEOUT 600
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0")

# The window on Wayland compositors (scripts/wayland-check.sh): its app_id
# and a maximize request, on Weston and on mutter, each nested in an Xvfb.
add_executable(wayland_probe ${CMAKE_CURRENT_LIST_DIR}/wayland_probe.cpp)
target_link_libraries(wayland_probe PRIVATE morvik_ui Qt6::Test)
morvik_warnings(wayland_probe)
add_test(NAME Desktop.OnWestonAndMutterTheWindowHasItsAppIdAndSurvivesAMaximize
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/wayland-check.sh $<TARGET_FILE:wayland_probe>)
# Qt's Wayland plugin leaves libwayland-client's objects at exit; in the
# sanitizer build that leak report would end the probe with status 1.
set_tests_properties(Desktop.OnWestonAndMutterTheWindowHasItsAppIdAndSurvivesAMaximize
  PROPERTIES LABELS "ui;display" TIMEOUT 300
  ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0")
