#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench), runs every bench_* binary
# found there and prints the results, then times morvik-render against its
# lower bound as whole processes (scripts/render-compare.sh), then the
# tools' audio layer from a play request to sound on a private sound server
# (bench/liveaudio_latency, LIVEAUDIO_RUNS runs, default 20) and from a
# drill's key to its next sound (bench/course_drill_latency), then the
# trainer's start-up to its first painted window against a bare Qt window on
# a virtual display (STARTUP_RUNS paired runs, default 101).
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${MORVIK_BUILD_PACKAGES[@]}" time xvfb xauth

dir=$MORVIK_ROOT/build-bench
cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIK_BUILD_BENCH=ON
mapfile -t benches < <(cmake --build "$dir" --target help | sed -n 's/^\(bench_[A-Za-z0-9_]*\): .*/\1/p')
if ((${#benches[@]} == 0)); then
  echo "bench.sh: no bench_* target is defined" >&2
  exit 1
fi
cmake --build "$dir" --parallel "$(nproc)" --target "${benches[@]}" morvik-render

status=0
while IFS= read -r bin; do
  echo "==== $(basename "$bin") ===="
  "$bin" --benchmark_counters_tabular=true || status=1
done < <(find "$dir" -type f -name 'bench_*' -perm -u+x | sort)

echo "==== morvik-render against its lower bound, whole processes ===="
cmake --build "$dir" --target proctime render_floor
"$MORVIK_ROOT/scripts/render-compare.sh" "$dir" || status=1

echo "==== morvik-listen beside the reference decoder, and live ===="
cmake --build "$dir" --target listen_corpus morvik-listen
"$MORVIK_ROOT/scripts/listen-compare.sh" "$dir" || status=1

echo "==== practice files and scoring against ebook2cw, whole processes ===="
"$MORVIK_ROOT/scripts/practice-compare.sh" "$dir" || status=1

echo "==== morvik-score on long copies, whole processes ===="
"$MORVIK_ROOT/scripts/score-compare.sh" "$dir" || status=1

echo "==== the tools' audio layer: from a play request to sound, on a private sound server ===="
cmake --build "$dir" --target liveaudio_latency course_drill_latency morvik-course
install_packages pulseaudio pulseaudio-utils
(
  rt=$(mktemp -d /tmp/morvik-bench-runtime.XXXXXX)
  chmod 700 "$rt"
  export XDG_RUNTIME_DIR=$rt
  unset PULSE_SERVER
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=bench_sink rate=48000 channels=1" >"$rt/pulse.log" 2>&1 &
  pulse_pid=$!
  trap 'kill "$pulse_pid" 2>/dev/null; wait "$pulse_pid" 2>/dev/null; rm -rf "$rt"' EXIT
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  "$dir/bench/liveaudio_latency" bench_sink "${LIVEAUDIO_RUNS:-20}"
  echo "---- morvik-course drill: from the learner's key to the next sound ----"
  "$dir/bench/course_drill_latency" "$dir/tools/morvik-course" bench_sink "${LIVEAUDIO_RUNS:-20}"
) || status=1

echo "==== start-up to the first painted window: the trainer against one QLabel ===="
cmake --build "$dir" --target startup_compare startup_trainer startup_bare
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" \
  "$dir/bench/startup_compare" "${STARTUP_RUNS:-101}" \
  -- "$dir/bench/startup_trainer" -- "$dir/bench/startup_bare" || status=1

exit "$status"
