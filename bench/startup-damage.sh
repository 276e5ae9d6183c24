#!/usr/bin/env bash
# Start-up as a user sees it, measured from outside: from process start to
# the first X DAMAGE on the window (bench/startup_damage.cpp), the trainer
# against one QLabel with the same Qt, in PAIRS paired runs (default 21),
# on two cores (taskset -c 0,1) and on all of them, on a virtual display.
# Then the trainer against that QLabel at the trainer's size, style and
# background (what is left once the window's size is paid for). A virtual
# display has no session bus, so every Qt program there starts dbus-launch
# to look for one (25 ms of waiting, the same for both); so the trainer is
# also measured against the QLabel with a session bus, as on a desktop.
# Then one QLabel that loads the trainer's other libraries (Qt Multimedia,
# Qt SerialPort and what they pull in) against the bare one: what loading
# them only on first use could give at most. Last, what loading the player
# module on first use adds to the first Start (median of PAIRS processes):
# cold, and once the window has loaded its libraries after its first paint.
#   bench/startup-damage.sh [PAIRS]    (builds build-bench first)
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
install_packages "${MORVIK_BUILD_PACKAGES[@]}" xvfb xauth util-linux dbus-daemon

pairs=${1:-21}
dir=$MORVIK_ROOT/build-bench
cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIK_BUILD_BENCH=ON >/dev/null
cmake --build "$dir" --target startup_damage startup_trainer startup_bare startup_bare_sized \
  startup_bare_linked startup_firstplay
bench=$dir/bench
echo "cores: $(nproc); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
measure() {
  xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" "$@"
}
for cores in "0,1" "all"; do
  pin=()
  [[ $cores != all ]] && pin=(taskset -c "$cores")
  echo "==== the trainer against one QLabel, cores: $cores ===="
  measure "${pin[@]}" "$bench/startup_damage" "$pairs" \
    -- "$bench/startup_trainer" -- "$bench/startup_bare"
  echo "==== the trainer against one QLabel of the trainer's size, style and background, cores: $cores ===="
  measure "${pin[@]}" "$bench/startup_damage" "$pairs" \
    -- "$bench/startup_trainer" -- "$bench/startup_bare_sized"
  echo "==== the trainer against one QLabel with a session bus, cores: $cores ===="
  measure dbus-run-session -- "${pin[@]}" "$bench/startup_damage" "$pairs" \
    -- "$bench/startup_trainer" -- "$bench/startup_bare"
  echo "==== one QLabel loading the trainer's other libraries against the bare one, cores: $cores ===="
  measure "${pin[@]}" "$bench/startup_damage" "$pairs" \
    -- "$bench/startup_bare_linked" -- "$bench/startup_bare"
done
for cores in "0,1" "all"; do
  pin=()
  [[ $cores != all ]] && pin=(taskset -c "$cores")
  for mode in cold --preloaded; do
    times=()
    for _ in $(seq 1 "$pairs"); do times+=("$("${pin[@]}" "$bench/startup_firstplay" $mode)"); done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((pairs + 1) / 2))p")
    echo "==== the player module at the first Start ($mode), cores: $cores: median $((median / 1000)).$(((median % 1000) / 100)) ms ($pairs runs) ===="
  done
done
