#!/usr/bin/env bash
# Pictures of the trainer window for the README: builds the picture driver
# (tests/ui/screenshots_main.cpp: the real window, driven through a reception
# exercise, then the same in the dark look and in transmission mode) and runs
# it on a virtual X display. Writes window-*.png into docs/.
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

