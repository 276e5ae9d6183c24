#!/usr/bin/env bash
# What a screen-reader user hears: starts a private session bus, an Xvfb
# display, the accessibility bus and Orca (speech off; its debug log holds
# what it would speak), then the trainer, and drives it by keys with
# scripts/atspi_check.py. Passes when AT-SPI holds the port status's text
# after Open on a port that cannot be opened and the error count after
# Check, and Orca spoke both.
#   scripts/atspi-check.sh [MORVIK_BINARY]   (default: build/app/morvik)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
morvik=$(realpath "${1:-$root/build/app/morvik}")
[[ -x $morvik ]] || { echo "atspi-check: no trainer at $morvik (build it first)" >&2; exit 1; }
for tool in Xvfb xdotool xkbcomp orca dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "atspi-check: $tool is missing (scripts/common.sh lists its package)" >&2; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  { echo "atspi-check: /usr/bin/python3 lacks pyatspi (python3-pyatspi)" >&2; exit 1; }

if [[ ${MORVIK_ATSPI_INNER:-} != 1 ]]; then
  work=$(mktemp -d /tmp/morvik-atspi.XXXXXX)
  [[ -n ${MORVIK_ATSPI_KEEP:-} ]] || trap 'rm -rf "$work"' EXIT
  MORVIK_ATSPI_INNER=1 MORVIK_ATSPI_WORK=$work dbus-run-session -- "$0" "$morvik"
  exit
fi

# ---- inside the private session bus ----
work=$MORVIK_ATSPI_WORK
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME/orca" "$work/cwd"
chmod 700 "$XDG_RUNTIME_DIR"
unset PULSE_SERVER WAYLAND_DISPLAY

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.1; done
[[ -s $work/display ]] || { echo "atspi-check: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(cat "$work/display")

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)

# Orca with speech, braille and sounds off: nothing needs a speech server,
# and the debug log still records every utterance ("SPEECH OUTPUT").
cat >"$XDG_DATA_HOME/orca/user-settings.conf" <<'JSON'
{"general": {"enableSpeech": false, "enableBraille": false, "enableSound": false},
 "profiles": {"default": {"profile": ["Default", "default"]}},
 "keybindings": {}, "pronunciations": {}}
JSON
orca_log=$work/orca-debug.log
# Its debug log is opened line-buffered (Orca itself writes it in blocks), so
# each utterance can be read as soon as Orca has spoken it. Orca is ready
# when it is on the accessibility bus; one that gave up because the bus's
# registry was not answering yet ("cannot connect to the Desktop", seen on a
# loaded machine) is started again, three times at most.
start_orca() {
  /usr/bin/python3 -c '
import builtins, runpy, sys
log = sys.argv[1]
real_open = builtins.open
def open_log(file, mode="r", *args, **kwargs):
    return real_open(file, mode, 1) if file == log else real_open(file, mode, *args, **kwargs)
builtins.open = open_log
sys.argv = ["orca", "--replace", "--debug-file=" + log]
runpy.run_path("/usr/bin/orca", run_name="__main__")' "$orca_log" >"$work/orca.log" 2>&1 &
  orca_pid=$!
  pids+=($orca_pid)
}
orca_ready() {
  /usr/bin/python3 - "$orca_pid" <<'PY'
import os, sys, time, pyatspi
pid = int(sys.argv[1])
end = time.monotonic() + 120
while time.monotonic() < end:
    desktop = pyatspi.Registry.getDesktop(0)
    if any(desktop.getChildAtIndex(i) is not None and desktop.getChildAtIndex(i).name == "orca"
           for i in range(desktop.childCount)):
        sys.exit(0)
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        sys.exit(2)  # Orca gave up
    if os.path.exists(f"/proc/{pid}/stat") and open(f"/proc/{pid}/stat").read().split()[2] == "Z":
        sys.exit(2)
    time.sleep(0.2)
sys.exit(1)
PY
}
ready=1
for _ in 1 2 3; do
  start_orca
  orca_ready && { ready=0; break; }
  status=$?
  ((status == 2)) || break
  wait "$orca_pid" 2>/dev/null || true
done
if ((ready != 0)); then
  echo "atspi-check: Orca did not start:" >&2
  tail -n 5 "$work/orca.log" >&2
  exit 1
fi

(cd "$work/cwd" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb exec "$morvik") \
  >"$work/morvik.log" 2>&1 &
pids+=($!)

if ! /usr/bin/python3 "$root/scripts/atspi_check.py" "$orca_log"; then
  echo "---- the trainer's output ----" >&2; tail -n 20 "$work/morvik.log" >&2
  echo "---- Orca's last utterances ----" >&2; grep -F "SPEECH OUTPUT:" "$orca_log" | tail -n 20 >&2
  exit 1
fi
