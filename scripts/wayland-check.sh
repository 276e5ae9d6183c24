#!/usr/bin/env bash
# The window on Wayland: for each of Weston (X11 backend) and mutter (nested),
# each inside an Xvfb of its own with a private runtime folder, runs the
# window (build/tests/ui/wayland_probe) with qt6-wayland and checks that
#   - the window's app_id, as the client sends it, is the desktop entry's
#     name (org.example.morvik), and
#   - the window survives a click on its title bar's maximize button (Qt
#     6.4 draws its own title bar there and offers the button whatever the
#     window's hints): it is maximized and goes on drawing. On mutter the
#     window asks for the maximize itself, as the button does, and the
#     granted maximize is the answer (mutter's picture cannot be read from
#     the X display, and under load it holds frame callbacks back).
#   scripts/wayland-check.sh [PROBE_BINARY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
probe=$(realpath "${1:-$root/build/tests/ui/wayland_probe}")
[[ -x $probe ]] || { echo "wayland-check: no probe at $probe (build it first)" >&2; exit 1; }
for tool in Xvfb weston mutter dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "wayland-check: $tool is missing" >&2; exit 1; }
done
[[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ]] ||
  { echo "wayland-check: qt6-wayland is not installed" >&2; exit 1; }

status=0
run_on() {
  local compositor=$1 work pids=() display socket=morvik-wayland probe_args=()
  # mutter's nested output cannot be read from the X display (it shows
  # black there): the window asks for the maximize itself.
  [[ $compositor == mutter ]] && probe_args=(--maximize)
  work=$(mktemp -d /tmp/morvik-wayland.XXXXXX)
  mkdir -m 700 "$work/runtime"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 1 100); do [[ -s $work/display ]] && break; sleep 0.1; done
  display=:$(cat "$work/display")
  if [[ $compositor == weston ]]; then
    DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime weston --backend=x11-backend.so \
      --socket=$socket --width=1200 --height=900 --idle-time=0 >"$work/compositor.log" 2>&1 &
  else
    # mutter wants a session bus: a private one, ended with the rest (a
    # bus begun by dbus-run-session outlives its killed parent).
    dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/runtime/bus" \
      >"$work/dbus.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do [[ -S $work/runtime/bus ]] && break; sleep 0.1; done
    DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=unix:path=$work/runtime/bus \
      mutter --nested --wayland --no-x11 --wayland-display=$socket >"$work/compositor.log" 2>&1 &
  fi
  pids+=($!)
  for _ in $(seq 1 300); do [[ -S $work/runtime/$socket ]] && break; sleep 0.1; done
  if [[ ! -S $work/runtime/$socket ]]; then
    echo "wayland-check: $compositor did not start:" >&2; tail -n 5 "$work/compositor.log" >&2
    status=1
  else
    (cd "$work" && XDG_RUNTIME_DIR=$work/runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland \
      WAYLAND_DEBUG=client exec timeout 120 "$probe" "${probe_args[@]}") >"$work/probe.out" 2>"$work/probe.log" &
    local probe_pid=$! probe_status=0 box x y width
    for _ in $(seq 1 600); do
      grep -q '^shown' "$work/probe.out" && break
      kill -0 "$probe_pid" 2>/dev/null || break
      sleep 0.1
    done
    if grep -q '^shown' "$work/probe.out" && ((${#probe_args[@]} == 0)); then
      # The window's client area is the marker colour's box on the screen;
      # Qt's title bar (3-pixel borders, 30 high) has its maximize button
      # 42 pixels left of the frame's right edge, 15 below its top.
      for _ in $(seq 1 100); do  # until the compositor has drawn the window
        /usr/bin/import -display "$display" -window root "$work/screen.png" 2>/dev/null || true
        box=$(/usr/bin/convert "$work/screen.png" -fill black +opaque '#12AB34' -trim \
          -format '%w %X %Y' info: 2>/dev/null) || box=""
        [[ $box =~ ^[0-9]+\ \+[0-9]+\ \+[0-9]+$ ]] && break
        box=""
        sleep 0.1
      done
      if [[ -n $box ]]; then
        read -r width x y <<<"$box"
        DISPLAY=$display xdotool mousemove $((x + width + 3 - 42)) $((y - 15)) click 1
      else
        echo "wayland-check: $compositor: the window is not on the screen" >&2
        kill "$probe_pid" 2>/dev/null || true
      fi
    fi
    wait "$probe_pid" || probe_status=$?
    local app_id
    app_id=$(sed -n 's/.*set_app_id("\([^"]*\)").*/\1/p' "$work/probe.log" | head -n 1)
    if ((probe_status != 0)) && ((attempt == 1)) && grep -q 'no frame after the maximize' "$work/probe.log" &&
      ! grep -q 'protocol error\|fatal error' "$work/probe.log"; then
      # Alive and maximized, but the compositor sent no frame callback in
      # time (seen on a loaded machine): once more, from a new compositor.
      echo "wayland-check: $compositor: no frame after the maximize, the connection intact; again" >&2
      retry=1
    elif ((probe_status != 0)); then
      echo "wayland-check: $compositor: the window did not survive (status $probe_status):" >&2
      grep -v '^\[' "$work/probe.log" | tail -n 5 >&2
      status=1
    elif [[ $app_id != org.example.morvik ]]; then
      echo "wayland-check: $compositor: app_id is '$app_id', not org.example.morvik" >&2
      status=1
    else
      echo "$compositor: app_id $app_id; $(tail -n 1 "$work/probe.out")"
    fi
  fi
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
for compositor in weston mutter; do
  for attempt in 1 2; do
    retry=0
    run_on "$compositor"
    ((retry == 1)) || break
  done
done
exit "$status"
