#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench), runs every bench_* binary
# found there and prints the results, then the render tool's peak memory for
# a 10 wpm exercise.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${MORVIK_BUILD_PACKAGES[@]}" time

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

echo "==== morvik-render peak memory, kind 0 at 10 wpm ===="
out=$(mktemp -d)
/usr/bin/time -v "$dir/tools/morvik-render" --kind 0 --wpm 10 --seed 1 -o "$out/deda.wav" \
  2>"$out/time.txt" >/dev/null || status=1
grep -E 'Maximum resident set size|Elapsed \(wall clock\)' "$out/time.txt"
echo "file: $(stat -c %s "$out/deda.wav") bytes"
rm -rf "$out"
exit "$status"
