#!/usr/bin/env bash
# morvik-score as a whole process on generated copies: wall time and peak
# memory (medians of RUNS runs) for
#   - a 100 KB copy with 5 % errors,
#   - 1 MB against 1 MB with 25 % errors,
#   - 10 MB against 10 MB with 1 % and with 5 % errors (once each: the
#     memory limit),
#   - with SCORE_WORST=1, also 10 MB against 10 MB with 25 % errors (once;
#     the most memory found, and about seven minutes on 8 cores),
# the texts being the trainer's words in lines, as a --text-out file holds
# them, and the copies a third each missed, changed and doubled characters.
# With OLD_SCORE=path, another morvik-score runs beside it on the same files
# (old beside new). The load average is printed before each row.
#   scripts/score-compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages time

dir=${1:-$MORVIK_ROOT/build-bench}
runs=${2:-3}
if [[ ! -x $dir/tools/morvik-score ]]; then
  cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIK_BUILD_BENCH=ON >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --build "$dir" --target morvik-score >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
score=$dir/tools/morvik-score

# text BYTES: words of the trainer's list in upper case, ten to a line.
text() {
  awk -v bytes="$1" 'BEGIN { srand(1) }
    /"[A-Z0-9?\/.,=]+"/ {
      while (match($0, /"[A-Z0-9?\/.,=]+"/)) {
        w[n++] = substr($0, RSTART + 1, RLENGTH - 2); $0 = substr($0, RSTART + RLENGTH)
      }
    }
    END {
      out = 0; line = ""; k = 0
      while (out < bytes) {
        line = line (line == "" ? "" : " ") w[int(rand() * n)]
        if (++k % 10 == 0) { print line; out += length(line) + 1; line = "" }
      }
    }' "$MORVIK_ROOT/text/words.cpp"
}
text 102400 >"$work/sent100k.txt"
miscopy 0.05 2 E <"$work/sent100k.txt" >"$work/copy100k.txt"
text 1048576 >"$work/sent1m.txt"
miscopy 0.25 3 E <"$work/sent1m.txt" >"$work/copy1m.txt"
text 10485760 >"$work/sent10m.txt"
miscopy 0.01 4 E <"$work/sent10m.txt" >"$work/copy10m.txt"
miscopy 0.05 5 E <"$work/sent10m.txt" >"$work/copy10m5.txt"
if [[ ${SCORE_WORST:-0} == 1 ]]; then
  miscopy 0.25 6 E <"$work/sent10m.txt" >"$work/copy10m25.txt"
fi

median() {  # median of column $2 of file $1
  sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'
}
# row LABEL SENT COPY RUNS: one line per program.
row() {
  local label=$1 sent=$2 copy=$3 n=$4 prog name
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  for prog in "$score" ${OLD_SCORE:+"$OLD_SCORE"}; do
    name=new
    [[ $prog == "${OLD_SCORE:-}" ]] && name=old
    : >"$work/times"
    for ((k = 0; k < n; k++)); do
      /usr/bin/time -f "%e %M" -o "$work/time.txt" "$prog" --json "$sent" "$copy" >"$work/out.json" || true
      tail -n 1 "$work/time.txt" >>"$work/times"
    done
    local errors
    errors=$(grep -o '"errors": *[0-9]*' "$work/out.json" | grep -o '[0-9]*$' || echo '?')
    local kb
    kb=$(median "$work/times" 2)
    # time's kB are KiB: MB here are 10^6 bytes, MiB 2^20
    printf '%s (%s): %s s, %s MB (%s MiB, %s kB) peak, %s errors (%d runs, median)\n' \
      "$label" "$name" "$(median "$work/times" 1)" \
      "$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb * 1024 / 1e6 }')" \
      "$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')" "$kb" "$errors" "$n"
  done
}
row "100 KB copy, 5 % errors" "$work/sent100k.txt" "$work/copy100k.txt" "$runs"
row "1 MB against 1 MB, 25 % errors" "$work/sent1m.txt" "$work/copy1m.txt" "$runs"
row "10 MB against 10 MB, 1 % errors" "$work/sent10m.txt" "$work/copy10m.txt" 1
row "10 MB against 10 MB, 5 % errors" "$work/sent10m.txt" "$work/copy10m5.txt" 1
if [[ ${SCORE_WORST:-0} == 1 ]]; then
  row "10 MB against 10 MB, 25 % errors" "$work/sent10m.txt" "$work/copy10m25.txt" 1
fi
