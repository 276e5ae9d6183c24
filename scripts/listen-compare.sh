#!/usr/bin/env bash
# morvik-listen beside a reference decoder (multimon-ng -a MORSE_CW, fed with
# sox at 22050 samples/s) on the same files, in the same run: the engine's
# renders of every kind at all 14 speeds, human-fist timing at 15-25 wpm,
# white noise at 20 wpm, and signals as a radio brings them: slow fading
# (QSB), a second station (QRM), mains hum, a drifting pitch, a bug's long
# dahs (bench/listen_corpus writes them). Prints a table of
# character error rates (edit distance over the sent text's length) and how
# many renders each read back exactly; then morvik-listen's CPU share while
# capturing live at 48000 samples/s from a private sound server.
# Also: Koch lessons rendered by morvik-render with Farnsworth and extra
# spacing, and the time to decode the same hour of audio (a 48000 samples/s
# WAV) against sox | multimon-ng and multimon-ng alone on the raw samples.
# fldigi 4.1.23's CW decoder reads one file of each row (it decodes only in
# real time, from a sound card): each of MORVIK_FLDIGI_JOBS (default 15, one
# file each, about six minutes) copies runs on its own virtual display, with its own private sound server
# whose null sink (8000 samples/s, mono) is its microphone, is given each
# file's pitch (AFC, speed tracking and the matched filter on) and is read
# back over XML-RPC. MORVIK_FLDIGI_JOBS=0 leaves fldigi out; --speed times
# the hour of audio alone (see hour_of_audio below).
#   scripts/listen-compare.sh [--speed] [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${MORVIK_BENCH_PACKAGES[@]}"
fldigi_jobs=${MORVIK_FLDIGI_JOBS:-15}
speed_only=false
if [[ ${1:-} == --speed ]]; then
  speed_only=true
  shift
fi
dir=${1:-$MORVIK_ROOT/build-bench}
if [[ ! -x $dir/bench/listen_corpus || ! -x $dir/bench/listen_read_floor || ! -x $dir/tools/morvik-listen ]]; then
  cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVIK_BUILD_BENCH=ON >/dev/null
  cmake --build "$dir" --target listen_corpus listen_read_floor morvik-listen morvik-render >/dev/null
fi
work=$(mktemp -d)
pulse_pid=""
worker_pids=()
cleanup() {
  local pid
  for pid in "${worker_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  if [[ -n $pulse_pid ]] && kill -0 "$pulse_pid" 2>/dev/null; then
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the same hour of audio, whole processes: morvik-listen on a 48000
# samples/s WAV and on the same hour at 22050 samples/s; multimon-ng on those
# 22050 samples raw (the very samples of the second WAV, its header left
# off), and sox converting the 48000 WAV piped into multimon-ng. Each run of
# MORVIK_SPEED_RUNS (default 3) times every program once, one after the
# other, so a busy machine weighs on all alike; a ratio is a program's CPU
# time over multimon-ng's on the raw samples in the same run. Below them,
# the floor: a program that only reads the 48000 WAV (read() or mmap) and
# adds up its samples.
# MORVIK_LISTEN_BASELINE=PATH times another morvik-listen (an earlier
# build) beside this one, and says whether it reads the hour (and, without
# --speed, every file of the corpus) the same. ----
hour_of_audio() {
  local runs=${MORVIK_SPEED_RUNS:-3} baseline=${MORVIK_LISTEN_BASELINE:-} i seconds
  echo
  "$dir/tools/morvik-render" --kind 0 --seed 5 --wpm 20 -o "$work/part.wav" >/dev/null
  for _ in $(seq 1 17); do echo "$work/part.wav"; done >"$work/parts"
  mapfile -t parts <"$work/parts"
  sox -V1 "${parts[@]}" -r 48000 "$work/hour.wav" pad 0 0
  sox -V1 "$work/hour.wav" -r 22050 -e signed -b 16 -c 1 "$work/hour22.wav"
  sox -V1 "$work/hour22.wav" -t raw "$work/hour22.raw"
  seconds=$(soxi -D "$work/hour.wav")
  # "wall CPU" of one whole process (its output thrown away).
  timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1 || true
    awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
  }
  declare -A wall cpu
  local names=(m48 m22 mm sm rd mp ms)
  [[ -n $baseline ]] && names+=(b48 b22)
  for ((i = 0; i < runs; i++)); do
    local w c
    read -r w c < <(timed "$dir/tools/morvik-listen" "$work/hour.wav")
    wall[m48]+=" $w" cpu[m48]+=" $c"
    read -r w c < <(timed "$dir/tools/morvik-listen" "$work/hour22.wav")
    wall[m22]+=" $w" cpu[m22]+=" $c"
    if [[ -n $baseline ]]; then
      read -r w c < <(timed "$baseline" "$work/hour.wav")
      wall[b48]+=" $w" cpu[b48]+=" $c"
      read -r w c < <(timed "$baseline" "$work/hour22.wav")
      wall[b22]+=" $w" cpu[b22]+=" $c"
    fi
    read -r w c < <(timed multimon-ng -q -c -a MORSE_CW -t raw "$work/hour22.raw")
    wall[mm]+=" $w" cpu[mm]+=" $c"
    read -r w c < <(timed bash -c "sox -V1 '$work/hour.wav' -t raw -r 22050 -e signed -b 16 -c 1 - | multimon-ng -q -c -a MORSE_CW -t raw -")
    wall[sm]+=" $w" cpu[sm]+=" $c"
    read -r w c < <(timed "$dir/bench/listen_read_floor" read 64 "$work/hour.wav")
    wall[rd]+=" $w" cpu[rd]+=" $c"
    read -r w c < <(timed "$dir/bench/listen_read_floor" mmap populate "$work/hour.wav")
    wall[mp]+=" $w" cpu[mp]+=" $c"
    read -r w c < <(timed "$dir/bench/listen_read_floor" mmap sequential "$work/hour.wav")
    wall[ms]+=" $w" cpu[ms]+=" $c"
  done
  rm -f "$work/hour22.raw"
  if [[ -n $baseline ]]; then
    local same=0
    for i in hour hour22; do
      "$dir/tools/morvik-listen" "$work/$i.wav" >"$work/$i.morvik" 2>/dev/null || true
      "$baseline" "$work/$i.wav" >"$work/$i.baseline" 2>/dev/null || true
      cmp -s "$work/$i.morvik" "$work/$i.baseline" && same=$((same + 1))
    done
    echo "The baseline read the hour's text as this build does: $same of 2 files (48000, 22050 samples/s)"
    echo
  fi
  # The smallest and largest of a list, "a-b" (or "a").
  span() {
    tr ' ' '\n' <<<"$1" |
      awk 'NF { if (n++ == 0 || $1 < lo) lo = $1; if (n == 1 || $1 > hi) hi = $1 } END { printf (lo == hi ? "%.2f" : "%.2f-%.2f"), lo, hi }'
  }
  # Run by run, CPU over multimon-ng's in the same run: the median, and the
  # smallest and largest.
  ratios() {
    paste <(tr ' ' '\n' <<<"$1" | awk NF) <(tr ' ' '\n' <<<"${cpu[mm]}" | awk NF) |
      awk '{ print $1 / $2 }' | sort -g |
      awk '{ r[NR] = $1 } END { m = NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
        printf (r[1] == r[NR] ? "%.2f" : "%.2f (%.2f-%.2f)"), m, r[1], r[NR] }'
  }
  row() { echo "| $2 | $(span "${wall[$1]}") | $(span "${cpu[$1]}") | $(ratios "${cpu[$1]}") |"; }
  echo "| the same $(awk -v s="$seconds" 'BEGIN { printf "%.0f", s }') s of audio, $runs runs | wall s | CPU s | CPU over multimon-ng's (same run): median (range) |"
  echo "|---|---|---|---|"
  row m48 "morvik-listen, a 48000 samples/s WAV"
  row m22 "morvik-listen, the hour at 22050 samples/s (WAV of the samples multimon-ng reads)"
  if [[ -n $baseline ]]; then
    row b48 "baseline morvik-listen, the 48000 samples/s WAV"
    row b22 "baseline morvik-listen, the 22050 samples/s WAV"
  fi
  row mm "multimon-ng alone on the raw 22050 samples/s (no WAV, no conversion)"
  row sm "sox (to 22050 samples/s) piped into multimon-ng, the 48000 WAV"
  row rd "only reading the 48000 WAV and adding up its samples: read(), 64 kB at a time (bench/listen_read_floor)"
  row mp "the same through mmap (MAP_POPULATE)"
  row ms "the same through mmap (madvise MADV_SEQUENTIAL)"
  /usr/bin/time -f "%M" -o "$work/rss" bash -c "cat '$work/hour.wav' | '$dir/tools/morvik-listen' - >/dev/null" || true
  echo
  echo "morvik-listen reading the same hour through a pipe (cat FILE | morvik-listen -): largest resident size $(tail -1 "$work/rss") kB"
}

# fldigi_worker N WAV...: one fldigi decodes each WAV (its pitch in WAV's
# .hz beside it) into .fldigi beside it. Everything it starts stops with it.
fldigi_worker() {
  local n=$1; shift
  local w=$work/fldigi$n port
  # Global, not local: the exit trap runs after the function has returned.
  fldigi_children=()
  mkdir -p "$w/home" && mkdir -m 700 "$w/run"
  export XDG_RUNTIME_DIR=$w/run
  unset PULSE_SERVER
  # shellcheck disable=SC2317
  stop() {
    local p
    for p in "${fldigi_children[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
  }
  trap stop EXIT
  trap 'exit 143' TERM
  pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=air rate=8000 channels=1" >"$w/pulse.log" 2>&1 &
  fldigi_children+=($!)
  for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl load-module module-remap-source source_name=air_in master=air.monitor >/dev/null
  pactl set-default-source air_in
  cat >"$w/home/fldigi_def.xml" <<'XML'
<FLDIGI_DEFS>
<AUDIOIO>2</AUDIOIO>
<CHECK_FOR_UPDATES>0</CHECK_FOR_UPDATES>
<STARTATSWEETSPOT>0</STARTATSWEETSPOT>
<SQLCH_BY_MODE>0</SQLCH_BY_MODE>
<AFC_BY_MODE>0</AFC_BY_MODE>
<CWTRACK>1</CWTRACK>
<CWRANGE>20</CWRANGE>
<CWSPEED>20</CWSPEED>
<CWLOWERLIMIT>5</CWLOWERLIMIT>
<CWUPPERLIMIT>60</CWUPPERLIMIT>
<CWBANDWIDTH>150</CWBANDWIDTH>
<CWMFILT>1</CWMFILT>
<RECEIVERSID>0</RECEIVERSID>
<TRANSMITRSID>0</TRANSMITRSID>
</FLDIGI_DEFS>
XML
  Xvfb -displayfd 3 -nolisten tcp 3>"$w/display" >/dev/null 2>&1 &
  fldigi_children+=($!)
  for _ in $(seq 1 100); do [[ -s $w/display ]] && break; sleep 0.1; done
  # Ports: four in a row, clear of fldigi's defaults and of the other workers.
  port=$((21000 + 8 * (($$ + n * 131) % 4000)))
  DISPLAY=:$(cat "$w/display") fldigi --home-dir "$w/home" --config-dir "$w/home" \
    --xmlrpc-server-port "$port" --arq-server-port $((port + 1)) \
    --kiss-server-port-io $((port + 2)) --kiss-server-port-o $((port + 3)) >"$w/fldigi.log" 2>&1 &
  fldigi_children+=($!)
  /usr/bin/python3 - "$port" "$@" <<'PY'
import subprocess, sys, time, xmlrpc.client

port, files = int(sys.argv[1]), sys.argv[2:]
fl = xmlrpc.client.ServerProxy(f"http://127.0.0.1:{port}")
start = time.time()
while True:  # start-up takes over 30 s on a busy machine
    try:
        fl.fldigi.version()
        break
    except (OSError, xmlrpc.client.Error):
        if time.time() - start > 180:
            sys.exit(f"fldigi did not answer on port {port} within 180 s")
        time.sleep(0.5)
fl.modem.set_by_name("CW")
fl.main.set_afc(True)
fl.main.set_squelch(False)
fl.main.rx()
for wav in files:
    base = wav[: -len(".wav")]
    with open(base + ".hz") as f:
        fl.modem.set_carrier(int(f.read()))
    fl.text.clear_rx()
    fl.rx.get_data()
    player = subprocess.Popen(["paplay", "-d", "air", wav])
    text, last = b"", time.time()
    while player.poll() is None or time.time() - last < 3:
        time.sleep(0.25)
        got = fl.rx.get_data().data
        if got:
            text, last = text + got, time.time()
    with open(base + ".fldigi", "wb") as f:
        f.write(text)
PY
}

if $speed_only; then
  hour_of_audio
  exit 0
fi

"$dir/bench/listen_corpus" write "$work"
# Koch lessons at 20 wpm as a learner hears them: Farnsworth spacing and
# extra dots between characters or words.
lesson=0
for spacing in "--farnsworth 5" "--farnsworth 10" "--farnsworth 15" "--farnsworth 18" \
  "--char-space 3" "--char-space 3 --word-space 3" "--word-space 3"; do
  for koch in 2 10 20 30 41; do
    lesson=$((lesson + 1))
    # shellcheck disable=SC2086
    "$dir/tools/morvik-render" --koch "$koch" --groups 20 --seed "$lesson" --wpm 20 $spacing \
      -o "$work/koch__$lesson.wav" --text-out "$work/koch__$lesson.txt" >/dev/null
  done
done
# fldigi: the first file of each row, spread over the workers.
fldigi_files=()
if ((fldigi_jobs > 0)); then
  for row in render koch fist15 fist20 fist25 snr0 snr-6 snr-10 qsb qsb15 qrm hum50 hum60 drift bug; do
    case $row in
      render) fldigi_files+=("$work/render__5.wav") ;; # kind 0 at 30 wpm
      *) fldigi_files+=("$work/${row}__1.wav") ;;
    esac
  done
  for wav in "$work"/koch__*.wav; do echo 700 >"${wav%.wav}.hz"; done
  for ((j = 0; j < fldigi_jobs; j++)); do
    mine=()
    for ((k = j; k < ${#fldigi_files[@]}; k += fldigi_jobs)); do mine+=("${fldigi_files[k]}"); done
    ((${#mine[@]} > 0)) || continue
    (fldigi_worker "$j" "${mine[@]}") &
    worker_pids+=($!)
  done
fi
declare -A edits_m edits_r length exact_m exact_r files
compared=0
differing=()
for wav in "$work"/*.wav; do
  base=${wav%.wav}
  row=$(basename "$base")
  row=${row%%__*}
  "$dir/tools/morvik-listen" "$wav" >"$base.morvik"
  if [[ -n ${MORVIK_LISTEN_BASELINE:-} ]]; then
    "$MORVIK_LISTEN_BASELINE" "$wav" >"$base.baseline" 2>/dev/null || true
    compared=$((compared + 1))
    cmp -s "$base.baseline" "$base.morvik" || differing+=("$(basename "$wav")")
  fi
  sox -V1 "$wav" -t raw -r 22050 -e signed -b 16 -c 1 "$base.raw"
  multimon-ng -q -c -a MORSE_CW -t raw "$base.raw" >"$base.ref" 2>/dev/null || true
  rm -f "$base.raw"
  read -r e n < <("$dir/bench/listen_corpus" score "$base.txt" "$base.morvik")
  read -r f _ < <("$dir/bench/listen_corpus" score "$base.txt" "$base.ref")
  edits_m[$row]=$((${edits_m[$row]:-0} + e))
  edits_r[$row]=$((${edits_r[$row]:-0} + f))
  length[$row]=$((${length[$row]:-0} + n))
  files[$row]=$((${files[$row]:-0} + 1))
  exact_m[$row]=$((${exact_m[$row]:-0} + (e == 0 ? 1 : 0)))
  exact_r[$row]=$((${exact_r[$row]:-0} + (f == 0 ? 1 : 0)))
done

for pid in "${worker_pids[@]}"; do wait "$pid" || echo "an fldigi worker failed (status $?)" >&2; done
worker_pids=()
fld_rows=()
for wav in "${fldigi_files[@]}"; do
  base=${wav%.wav}
  row=$(basename "$base")
  row=${row%%__*}
  [[ -f $base.fldigi ]] || continue
  # fldigi writes prosigns as <BT>, <AR>, <SK>; the texts write = + and the
  # engine's end pattern *.
  sed -e 's/<BT>/=/g; s/<AR>/+/g; s/<SK>/*/g; s/<[A-Z]*>//g' "$base.fldigi" >"$base.fldigi.txt"
  read -r e n < <("$dir/bench/listen_corpus" score "$base.txt" "$base.morvik")
  read -r f _ < <("$dir/bench/listen_corpus" score "$base.txt" "$base.fldigi.txt")
  read -r g _ < <("$dir/bench/listen_corpus" score "$base.txt" "$base.ref")
  fld_rows+=("$row|$(basename "$base")|$n|$e|$f|$g")
done

describe() {
  case $1 in
    render) echo "engine renders, kinds 0-6 x 14 speeds, 400-1000 Hz" ;;
    fist15 | fist20 | fist25) echo "human fist, ${1#fist} wpm (+-25 % lengths, +-15 % speed drift)" ;;
    snr0 | snr-6 | snr-10) echo "white noise, 20 wpm, SNR ${1#snr} dB" ;;
    koch) echo "Koch lessons 2-41, 20 wpm, Farnsworth 5-18 or 3 extra dots between characters/words" ;;
    qsb) echo "QSB 0.2 Hz, 20 dB deep, +6 dB SNR, 20 wpm" ;;
    qsb15) echo "QSB 0.2 Hz, 20 dB deep, +15 dB peak SNR, 20 wpm" ;;
    qrm) echo "QRM 150 Hz away, -6 dB, +6 dB SNR, 20 wpm" ;;
    hum50 | hum60) echo "mains hum ${1#hum} Hz and odd harmonics, -10 dB, +6 dB SNR, 20 wpm" ;;
    drift) echo "pitch drift 50 Hz over the text, +6 dB SNR, 20 wpm" ;;
    bug) echo "bug, 25 wpm, dahs of 3.8 dots, element gaps 0.7/1.3 dots, +10 dB SNR" ;;
  esac
}
pct() { awk -v e="$1" -v n="$2" 'BEGIN { printf "%.2f %%", 100 * e / n }'; }
echo
echo "| signal | files | characters | morvik-listen CER | exact | multimon-ng CER | exact |"
echo "|---|---|---|---|---|---|---|"
for row in render koch fist15 fist20 fist25 snr0 snr-6 snr-10 qsb qsb15 qrm hum50 hum60 drift bug; do
  [[ -n ${files[$row]:-} ]] || continue
  echo "| $(describe "$row") | ${files[$row]} | ${length[$row]} | $(pct "${edits_m[$row]}" "${length[$row]}") |" \
    "${exact_m[$row]} | $(pct "${edits_r[$row]}" "${length[$row]}") | ${exact_r[$row]} |"
done
if ((compared > 0)); then
  echo
  echo "The baseline morvik-listen read ${#differing[@]} of $compared files differently from this one${differing[*]:+: ${differing[*]}}"
fi
if ((${#fld_rows[@]} > 0)); then
  echo
  echo "One file of each row, read by fldigi 4.1.23 (given the file's pitch; AFC, speed tracking, matched filter):"
  echo
  echo "| signal | file | characters | morvik-listen CER | fldigi CER | multimon-ng CER |"
  echo "|---|---|---|---|---|---|"
  for r in "${fld_rows[@]}"; do
    IFS='|' read -r row name n e f g <<<"$r"
    echo "| $(describe "$row") | $name | $n | $(pct "$e" "$n") | $(pct "$f" "$n") | $(pct "$g" "$n") |"
  done
fi

hour_of_audio

# ---- live capture: CPU share while listening to a 48000 samples/s source
# (the tool asks the server for 8000 samples/s) ----
echo
rt=$work/runtime
mkdir -m 700 "$rt"
export XDG_RUNTIME_DIR=$rt
unset PULSE_SERVER
pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit \
  --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=cmp_mic rate=48000 channels=1" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl load-module module-remap-source source_name=cmp_mic_in master=cmp_mic.monitor >/dev/null
pactl set-default-source cmp_mic_in
sox "$work/fist20__1.wav" -r 48000 "$work/live.wav" trim 0 30
"$dir/tools/morvik-listen" >"$work/live.txt" 2>"$work/live.err" &
listen_pid=$!
# Its readiness line: the capture delivers sound.
for _ in $(seq 1 300); do grep -q "listening to" "$work/live.err" && break; sleep 0.1; done
start=$(awk '{ print $14 + $15 }' "/proc/$listen_pid/stat")
began=$(date +%s.%N)
paplay -d cmp_mic "$work/live.wav"
ticks=$(($(awk '{ print $14 + $15 }' "/proc/$listen_pid/stat") - start))
ended=$(date +%s.%N)
kill -INT "$listen_pid"
wait "$listen_pid" || true
awk -v t="$ticks" -v hz="$(getconf CLK_TCK)" -v a="$began" -v b="$ended" \
  'BEGIN { printf "morvik-listen, live from a 48000 samples/s source: %.2f %% of one core over %.0f s\n", 100 * t / hz / (b - a), b - a }'
echo "it read: $(tr '\n' ' ' <"$work/live.txt" | cut -c1-80)..."
