#!/usr/bin/env bash
# Builds the libFuzzer targets of the Qt-free core with clang (build-fuzz/,
# apart from the g++ builds) and runs each one from its seed corpus in
# tests/fuzz/corpus/<target>/ for a bounded number of runs. The seeds are only
# read: what the fuzzer finds on the way goes to a scratch folder, removed at
# the end. A crash or a broken invariant stops that target, leaves the input
# in build-fuzz/artifacts/ and fails the script.
#
#   scripts/fuzz.sh [RUNS [SECONDS]]
#     RUNS     inputs per target (default 100000; -1: no limit)
#     SECONDS  time per target, whichever ends first (default 10)
set -euo pipefail
source "$(dirname "$0")/common.sh"

runs=${1:-100000}
seconds=${2:-10}
build=$MORVIK_ROOT/build-fuzz
# The core builds as it does with g++ (its libraries included), with clang.
install_packages "${MORVIK_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

configure_and_build "$build" -DCMAKE_CXX_COMPILER=clang++ -DMORVIK_FUZZ=ON -DMORVIK_WERROR=ON

scratch=$(mktemp -d /tmp/morvik-fuzz.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"

failed=0
for target in sound wav answercheck keytext alphabet score listen; do
  mkdir "$scratch/$target"
  log=$build/fuzz_$target.log
  start=${EPOCHREALTIME/./}
  # New inputs land in the first folder (scratch); the seeds are read only.
  if "$build/tests/fuzz/fuzz_$target" -runs="$runs" -max_total_time="$seconds" \
      -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/artifacts/${target}-" \
      "$scratch/$target" "$MORVIK_ROOT/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    ran=$(grep -o 'Done [0-9]* runs' "$log" | tail -1 || true)
    ms=$(((${EPOCHREALTIME/./} - start) / 1000))
    printf 'fuzz_%-12s %s in %d.%d s\n' "$target" "${ran#Done }" $((ms / 1000)) $((ms % 1000 / 100))
  else
    echo "fuzz_$target: FAILED (log: $log, input in $build/artifacts/)" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit "$failed"
