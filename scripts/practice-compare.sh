#!/usr/bin/env bash
# Practice files and scoring as whole processes, side by side with ebook2cw
# (Debian's text-to-Morse converter, run through its command line only):
#   - the longest trainer exercise (300 characters of kind 0) at 10 wpm and a
#     100 KB text at 20 wpm, to WAV, Ogg Vorbis and MP3 at 8000 samples per
#     second, 700 Hz: wall time and peak memory of each run (the exercise
#     RUNS times in alternation, the book once), medians;
#   - peak memory for a 25 KB and a 100 KB text, to show that it does not
#     grow with the text;
#   - morvik-score on a 100 KB copy with 2 % errors, and its time and peak
#     memory on 10 MB against 10 MB with 1 % errors.
# ebook2cw writes no WAV; its column stays empty there.
#   scripts/practice-compare.sh [BUILD_DIR] [RUNS]
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages ebook2cw time

dir=${1:-$MORVIK_ROOT/build-bench}
runs=${2:-5}
if [[ ! -x $dir/tools/morvik-render || ! -x $dir/tools/morvik-score ]]; then
  cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIK_BUILD_BENCH=ON >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --build "$dir" --target morvik-render morvik-score >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  exit 1
fi
render=$dir/tools/morvik-render
score=$dir/tools/morvik-score
# ebook2cw keeps its settings in ~/.ebook2cw: a home of its own for the run.
mkdir "$work/home"
export HOME=$work/home

# ---- the texts ----
"$render" --kind 0 --seed 1700000000 --wpm 10 -o "$work/x.wav" --text-out "$work/exercise.txt" >/dev/null
# Words and codes of the trainer's list in lower case, with commas, full
# stops and lines of about 70 characters, like a plain-text book.
book() {
  awk -v bytes="$1" 'BEGIN { srand(1) }
    /"[A-Z0-9?\/.,=]+"/ {
      while (match($0, /"[A-Z0-9?\/.,=]+"/)) {
        w[n++] = tolower(substr($0, RSTART + 1, RLENGTH - 2)); $0 = substr($0, RSTART + RLENGTH)
      }
    }
    END {
      out = 0; line = ""
      while (out < bytes) {
        x = w[int(rand() * n)]; r = rand()
        if (r < 0.08) x = x ","; else if (r < 0.14) x = x "."
        if (length(line) + length(x) + 1 > 70) { print line; out += length(line) + 1; line = "" }
        line = line (line == "" ? "" : " ") x
      }
    }' "$MORVIK_ROOT/text/words.cpp"
}
book 25600 >"$work/book25k.txt"
book 102400 >"$work/book100k.txt"
# A copy of the 100 KB text as a learner types it: 2 % of the characters
# missed, changed or doubled.
awk 'BEGIN { srand(2) } {
  out = ""
  for (i = 1; i <= length($0); i++) {
    c = substr($0, i, 1); r = rand()
    if (r < 0.0067) continue
    if (r < 0.0133) c = "e"
    else if (r < 0.02) c = c c
    out = out c
  }
  print out
}' "$work/book100k.txt" >"$work/copy100k.txt"
book 10485760 >"$work/book10m.txt"
miscopy 0.01 3 e <"$work/book10m.txt" >"$work/copy10m.txt"

# time_run OUT CMD...: one run; appends "seconds kilobytes" to OUT.
time_run() {
  local out=$1; shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/time.txt" >>"$out"
}
median() {  # median of column $2 of file $1
  sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'
}
mb() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

peer_args() {  # the format's ebook2cw options
  case $1 in
    ogg) echo "-O" ;;
    *) echo "" ;;
  esac
}

echo "| text | format | morvik-render | ebook2cw | morvik-render peak memory | ebook2cw peak memory |"
echo "|---|---|---|---|---|---|"
compare() {  # compare LABEL TEXT WPM RUNS
  local label=$1 text=$2 wpm=$3 n=$4 fmt
  for fmt in wav ogg mp3; do
    : >"$work/ours" && : >"$work/peer"
    for ((k = 0; k < n; k++)); do
      time_run "$work/ours" "$render" --file "$text" --wpm "$wpm" --hz 700 --rate 8000 -o "$work/m.$fmt"
      if [[ $fmt != wav ]]; then
        # shellcheck disable=SC2046
        time_run "$work/peer" ebook2cw $(peer_args "$fmt") -w "$wpm" -f 700 -s 8000 -o "$work/e" "$text"
      fi
    done
    local peerTime="—" peerMem="—"
    if [[ -s $work/peer ]]; then
      peerTime="$(median "$work/peer" 1) s"
      peerMem="$(mb "$(median "$work/peer" 2)") MB"
    fi
    echo "| $label | $fmt | $(median "$work/ours" 1) s | $peerTime | $(mb "$(median "$work/ours" 2)") MB | $peerMem |"
    rm -f "$work"/m.* "$work"/e0*
  done
}
compare "exercise, 300 characters, 10 wpm ($runs runs)" "$work/exercise.txt" 10 "$runs"
compare "100 KB text, 20 wpm (1 run)" "$work/book100k.txt" 20 1

echo
echo "Peak memory against the text's length (20 wpm, 8000 samples per second):"
for size in 25k 100k; do
  for fmt in wav mp3; do
    : >"$work/ours"
    time_run "$work/ours" "$render" --file "$work/book$size.txt" --wpm 20 --rate 8000 -o "$work/m.$fmt"
    echo "  $size text to $fmt: $(mb "$(median "$work/ours" 2)") MB, $(median "$work/ours" 1) s"
    rm -f "$work"/m.*
  done
done

echo
: >"$work/ours"
for ((k = 0; k < runs; k++)); do
  time_run "$work/ours" "$score" "$work/book100k.txt" "$work/copy100k.txt"
done
"$score" --json "$work/book100k.txt" "$work/copy100k.txt" >"$work/score.json" || true
echo "morvik-score, 100 KB copy with 2 % errors: $(median "$work/ours" 1) s whole process," \
  "$(mb "$(median "$work/ours" 2)") MB ($runs runs, median); result: $(cut -c1-120 "$work/score.json")"
/usr/bin/time -f "%e %M" -o "$work/time.txt" "$score" --json "$work/book10m.txt" \
  "$work/copy10m.txt" >"$work/score.json" || true
read -r seconds kilobytes < <(tail -n 1 "$work/time.txt")
echo "morvik-score, 10 MB against 10 MB with 1 % errors: $seconds s, peak memory" \
  "$(mb "$kilobytes") MB (limit 64 MB); result: $(cut -c1-200 "$work/score.json")"
