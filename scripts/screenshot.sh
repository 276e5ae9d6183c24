#!/usr/bin/env bash
# Pictures of the trainer window for the README: builds the picture driver
# (tests/ui/screenshots_main.cpp: the real window, driven through a reception
# exercise) and runs it on a virtual X display. Writes into docs/:
#   window-start.png      the window as it starts
#   window-generated.png  after Generate, the exercise hidden behind asterisks
#   window-checked.png    a typed answer after Check, with its marks
# and, from tests/ui/dark_screenshots_main.cpp, the dark look:
#   window-dark-rx.png    a checked reception exercise in the dark look
#   window-dark-tx.png    transmission mode in the dark look
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${MORVIK_BUILD_PACKAGES[@]}" xvfb xauth

dir=$MORVIK_ROOT/build-screenshots
cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
  -DMORVIK_BUILD_BENCH=OFF
cmake --build "$dir" --parallel "$(nproc)" --target window_screenshots
mkdir -p "$MORVIK_ROOT/docs"
# a display of its own (-a), at the standard 96 dots per inch
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$dir/tests/ui/window_screenshots" "$MORVIK_ROOT/docs"

# the dark look
cmake --build "$dir" --parallel "$(nproc)" --target dark_screenshots
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$dir/tests/ui/dark_screenshots" "$MORVIK_ROOT/docs"
