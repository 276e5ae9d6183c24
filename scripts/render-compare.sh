#!/usr/bin/env bash
# morvik-render against its lower bound, as whole processes side by side:
# the longest exercise (300 characters of kind 0 at 10 wpm) rendered to a WAV
# file by morvik-render and by a plain C program that writes the same bytes
# with one sin() per tone sample (bench/render_floor.c), in alternation, RUNS
# times (default 101). Prints the medians, their ratio and peak memory.
#   scripts/render-compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

dir=${1:-$MORVIK_ROOT/build-bench}
runs=${2:-101}
if [[ ! -x $dir/bench/proctime || ! -x $dir/bench/render_floor || ! -x $dir/tools/morvik-render ]]; then
  cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIK_BUILD_BENCH=ON >/dev/null
  cmake --build "$dir" --target proctime render_floor morvik-render >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seed=1700000000
text=$("$dir/tools/morvik-render" --kind 0 --seed "$seed" --wpm 10 -o "$work/tool.wav")
"$dir/bench/render_floor" "$text" 120 700 "$work/floor.wav"
if ! cmp -s "$work/tool.wav" "$work/floor.wav"; then
  echo "render-compare.sh: the two programs do not write the same bytes" >&2
  exit 1
fi
echo "file: $(stat -c %s "$work/tool.wav") bytes, identical from both programs"
"$dir/bench/proctime" "$runs" \
  -- "$dir/tools/morvik-render" --kind 0 --seed "$seed" --wpm 10 -o "$work/tool.wav" \
  -- "$dir/bench/render_floor" "$text" 120 700 "$work/floor.wav"
