#!/usr/bin/env bash
# Installs what the tests need (apt-get; root or sudo), builds the project,
# starts a private sound server with a silent sink, and runs the whole suite
# twice: a plain build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${MORVIK_BUILD_PACKAGES[@]}" "${MORVIK_TEST_PACKAGES[@]}"

# ---- a private sound server with a null sink, stopped by process id on
# exit: PulseAudio, or with MORVIK_TEST_SOUND_SERVER=pipewire PipeWire with
# WirePlumber and its PulseAudio service (under a session bus of its own) ----
sound_server=${MORVIK_TEST_SOUND_SERVER:-pulseaudio}
case $sound_server in
  pulseaudio) ;;
  pipewire) install_packages "${MORVIK_PIPEWIRE_PACKAGES[@]}" ;;
  *) echo "test.sh: MORVIK_TEST_SOUND_SERVER must be pulseaudio or pipewire, not '$sound_server'" >&2
     exit 2 ;;
esac
server_pids=()
runtime_dir=$(mktemp -d /tmp/morvik-test-runtime.XXXXXX)
chmod 700 "$runtime_dir"
cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$runtime_dir"
}
trap cleanup EXIT

export XDG_RUNTIME_DIR=$runtime_dir
export MORVIK_TEST_SINK=morvik_null
unset PULSE_SERVER
server_log=$runtime_dir/sound-server.log
if [[ $sound_server == pulseaudio ]]; then
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=$MORVIK_TEST_SINK rate=48000 channels=1" \
    >"$server_log" 2>&1 &
  server_pids+=($!)
else
  # PipeWire finds WirePlumber and its clients over a session bus.
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime_dir/bus" \
    >"$runtime_dir/dbus.log" 2>&1 &
  server_pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime_dir/bus
  for _ in $(seq 1 100); do [[ -S $runtime_dir/bus ]] && break; sleep 0.1; done
  pipewire >"$server_log" 2>&1 &
  server_pids+=($!)
  for _ in $(seq 1 100); do [[ -S $runtime_dir/pipewire-0 ]] && break; sleep 0.1; done
  wireplumber >>"$server_log" 2>&1 &
  server_pids+=($!)
  pipewire-pulse >>"$server_log" 2>&1 &
  server_pids+=($!)
fi
for _ in $(seq 1 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "test.sh: the private sound server ($sound_server) did not start:" >&2
  cat "$server_log" >&2
  exit 1
fi
if [[ $sound_server == pipewire ]]; then
  pactl load-module module-null-sink sink_name="$MORVIK_TEST_SINK" rate=48000 channels=1 >/dev/null
fi
pactl set-default-sink "$MORVIK_TEST_SINK"
echo "Sound server: $sound_server (pids ${server_pids[*]}), sink $MORVIK_TEST_SINK"

# ---- a microphone for the live capture tests: a second null sink, whose
# monitor becomes a real source (not a monitor, as a microphone is) and the
# default source; the tests play into the sink and capture the source.
# module-remap-source exists on both servers (PipeWire has no
# module-virtual-source) ----
export MORVIK_TEST_MIC_SINK=morvik_mic
export MORVIK_TEST_SOURCE=morvik_mic_in
pactl load-module module-null-sink sink_name="$MORVIK_TEST_MIC_SINK" rate=48000 channels=1 >/dev/null
pactl load-module module-remap-source source_name="$MORVIK_TEST_SOURCE" \
  master="$MORVIK_TEST_MIC_SINK.monitor" >/dev/null
pactl set-default-source "$MORVIK_TEST_SOURCE"

# Tests with a window run offscreen unless they choose a display themselves.
export QT_QPA_PLATFORM=offscreen

status=0
run_suite() {
  local dir=$1; shift
  configure_and_build "$dir" "$@"
  ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" || status=1
}

# ---- the tracked C++ sources are formatted as .clang-format says ----
echo "==== formatting ===="
mapfile -t sources < <(git -C "$MORVIK_ROOT" ls-files '*.cpp' '*.h')
if ((${#sources[@]} > 0)); then
  (cd "$MORVIK_ROOT" && clang-format --dry-run --Werror "${sources[@]}") || {
    echo "test.sh: sources not formatted (run clang-format -i on the files above)" >&2
    status=1
  }
fi

echo "==== plain build ===="
run_suite "$MORVIK_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVIK_WERROR=ON

# ---- the Debian package, made from the plain build and checked: lintian,
# desktop-file-validate, appstreamcli, a clean manual page for every binary,
# the binaries run from the unpacked package (scripts/package-check.sh) ----
echo "==== Debian package ===="
"$MORVIK_ROOT/scripts/package-check.sh" "$MORVIK_ROOT/build" || status=1

echo "==== AddressSanitizer + UndefinedBehaviorSanitizer build ===="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$MORVIK_ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "$MORVIK_ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DMORVIK_WERROR=ON -DMORVIK_SANITIZE=ON

# ---- the Qt-free core's libFuzzer targets: built with clang in build-fuzz/
# (apart from the g++ builds), each run from its seed corpus for a bounded
# number of inputs (scripts/fuzz.sh); a crash or broken invariant fails ----
echo "==== fuzz targets ===="
"$MORVIK_ROOT/scripts/fuzz.sh" || status=1

if ((status != 0)); then
  echo "test.sh: FAILED" >&2
else
  echo "test.sh: all tests passed in both builds"
fi
exit "$status"
