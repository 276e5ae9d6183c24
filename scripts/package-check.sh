#!/usr/bin/env bash
# Makes the Debian package from a configured and built tree with CPack and
# checks it as a user's machine would meet it:
#   - lintian reports no error, and every warning it gives is explained in
#     the README (its tag appears there);
#   - desktop-file-validate and appstreamcli accept the menu entry and the
#     AppStream metadata;
#   - the icon is there as SVG and at every fixed size;
#   - every binary in usr/bin has a manual page that man shows without a
#     warning, answers --version with the package's version and --help;
#   - the menu entry's command starts the trainer in the home folder;
#   - morvik-render from the package writes a WAV file.
# The checked package is left in BUILD_DIR.
# Usage: scripts/package-check.sh BUILD_DIR   (exit status 0 when all pass)
set -euo pipefail

if (($# != 1)) || [[ ! -f $1/CPackConfig.cmake ]]; then
  echo "usage: scripts/package-check.sh BUILD_DIR (a configured build tree)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source "$(dirname "$0")/common.sh"
install_packages "${MORVIK_PACKAGE_CHECK_PACKAGES[@]}"

umask 022  # the package's files and folders get 0644 and 0755
tmp=$(mktemp -d /tmp/morvik-package.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "package-check: FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cmake --build "$build" >"$tmp/build.log" 2>&1; then
  tail -n 40 "$tmp/build.log" >&2
  echo "package-check: the build in $build failed" >&2
  exit 1
fi
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "package-check: cpack failed" >&2
  exit 1
fi
debs=("$tmp"/out/*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "package-check: expected one .deb from cpack, got: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
echo "package-check: $(basename "$deb")"

# ---- the control fields ----
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *fonts-liberation2* ]] || fail "Depends lacks fonts-liberation2: $depends"
[[ $depends == *libqt6widgets6* ]] || fail "Depends lacks the Qt libraries (shlibdeps): $depends"
[[ $(dpkg-deb -f "$deb" Recommends) == "pulseaudio | pipewire-pulse, qt6-wayland" ]] ||
  fail "Recommends is not 'pulseaudio | pipewire-pulse, qt6-wayland'"
[[ $(dpkg-deb -f "$deb" Section) == hamradio ]] || fail "Section is not hamradio"

# ---- lintian: no errors; each warning's tag explained in the README ----
# (It notes that it runs as root; that line is dropped.)
lintian --display-info "$deb" 2>&1 | grep -v '^running with root privileges' >"$tmp/lintian.txt" || true
cat "$tmp/lintian.txt"
if grep -q '^E: ' "$tmp/lintian.txt"; then
  fail "lintian reports errors"
fi
while read -r tag; do
  grep -qF -- "$tag" "$MORVIK_ROOT/README.md" || fail "lintian warning '$tag' is not explained in README.md"
done < <(sed -n 's/^W: [^:]*: \([a-z0-9.+-]*\).*/\1/p' "$tmp/lintian.txt" | sort -u)

# ---- unpacked ----
pkgroot=$tmp/root
dpkg-deb -x "$deb" "$pkgroot"
share=$pkgroot/usr/share

desktops=("$share"/applications/*.desktop)
metainfos=("$share"/metainfo/*.metainfo.xml)
if ((${#desktops[@]} != 1)) || [[ ! -f ${desktops[0]} ]]; then
  fail "expected one .desktop file in usr/share/applications"
elif ! out=$(desktop-file-validate "${desktops[0]}" 2>&1) || grep -qE 'error|warning' <<<"$out"; then
  fail "desktop-file-validate: $out"
elif [[ -n $out ]]; then
  echo "$out"
fi
if ((${#metainfos[@]} != 1)) || [[ ! -f ${metainfos[0]} ]]; then
  fail "expected one metainfo file in usr/share/metainfo"
else
  appstreamcli validate --no-net "${metainfos[0]}" || fail "appstreamcli validate"
  appstreamcli validate-tree --no-net "$pkgroot" >/dev/null || fail "appstreamcli validate-tree"
  grep -qF "<release version=\"$version\"" "${metainfos[0]}" ||
    fail "the metainfo has no release $version"
fi

[[ -f $share/doc/$package/copyright ]] || fail "no usr/share/doc/$package/copyright"

icon=$(sed -n 's/^Icon=//p' "${desktops[0]}")
[[ -f $share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "no scalable icon $icon.svg"
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/$icon.png
  file -b "$png" 2>/dev/null | grep -q "PNG image data, $size x $size," ||
    fail "icon $png is missing or not ${size}x${size}"
done

# ---- every binary: a clean manual page, --version, --help ----
# Run without a display: --version and --help must not need one.
binaries=("$pkgroot"/usr/bin/*)
((${#binaries[@]} >= 3)) || fail "expected the trainer and its tools in usr/bin: ${binaries[*]}"
for bin in "${binaries[@]}"; do
  name=$(basename "$bin")
  page=$share/man/man1/$name.1.gz
  if [[ ! -f $page ]]; then
    fail "$name has no manual page (add packaging/man/$name.1)"
  else
    warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || true
    [[ -z $warnings ]] || fail "man $name: $warnings"
  fi
  if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$bin" --version 2>&1); then
    fail "$name --version exits non-zero: $out"
  elif [[ $(head -n 1 <<<"$out") != "$name $version"* ]]; then
    fail "$name --version prints '$(head -n 1 <<<"$out")', not '$name $version'"
  fi
  if ! out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 10 "$bin" --help 2>&1) || [[ -z $out ]]; then
    fail "$name --help fails or prints nothing: $out"
  fi
done

# ---- no tool loads Qt (only the trainer does): ldd of each lists no Qt
# library; morvik-listen captures through the sound server itself, and with
# none to reach says so ----
for bin in "$pkgroot"/usr/bin/morvik-*; do
  qt=$(ldd "$bin" 2>&1 | grep -i 'libqt' || true)
  [[ -z $qt ]] || fail "$(basename "$bin") links Qt: $qt"
done
out=$(PULSE_SERVER=unix:$tmp/no-server timeout 10 "$pkgroot/usr/bin/morvik-listen" 2>&1) && status=0 || status=$?
[[ $status == 2 ]] && grep -q "no sound server answers" <<<"$out" ||
  fail "the unpacked morvik-listen without a sound server (status $status): $out"

# ---- the trainer's modules where the trainer looks for them ----
# morvik loads its player (Qt Multimedia) and serial port (Qt SerialPort)
# from ../lib/<multiarch>/morvik beside its bin/ when first used, so the
# executable itself links neither; each module is this program's Qt plugin
# and all its libraries resolve.
moddir=$pkgroot/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/morvik
ldd "$pkgroot/usr/bin/morvik" | grep -qE 'Qt6(Multimedia|SerialPort)' &&
  fail "morvik links Qt Multimedia or Qt SerialPort itself: $(ldd "$pkgroot/usr/bin/morvik" | grep -E 'Qt6(Multimedia|SerialPort)')"
for module in morvik-player:PlayerModule morvik-serialport:PortModule; do
  so=$moddir/${module%%:*}.so
  if [[ ! -f $so ]]; then
    fail "the package lacks ${so#"$pkgroot"}"
    continue
  fi
  ldd "$so" | grep -q "not found" && fail "${so#"$pkgroot"}: $(ldd "$so" | grep "not found")"
  grep -qa "org.example.morvik.${module#*:}/1" "$so" || fail "${so#"$pkgroot"} is not the trainer's ${module#*:}"
done

# ---- the menu entry starts the trainer in the home folder ----
# A stand-in "morvik" earlier on PATH records its working directory; GLib's
# launcher parses the Exec line as a desktop would.
mkdir -p "$tmp/fake" "$tmp/home" "$tmp/elsewhere"
printf '#!/bin/sh\npwd > "%s/started-in"\n' "$tmp" >"$tmp/fake/morvik"
chmod 755 "$tmp/fake/morvik"
(cd "$tmp/elsewhere" && HOME=$tmp/home PATH=$tmp/fake:$PATH gio launch "${desktops[0]}" >/dev/null 2>&1) ||
  fail "gio launch of the menu entry failed"
for _ in $(seq 1 50); do
  [[ -s $tmp/started-in ]] && break
  sleep 0.1
done
[[ -s $tmp/started-in && $(cat "$tmp/started-in") == "$tmp/home" ]] ||
  fail "the menu entry does not start the trainer in \$HOME"

# ---- a render from the installed tool ----
if ! (cd "$tmp" && "$pkgroot/usr/bin/morvik-render" --kind 0 --seed 1 -o render.wav >/dev/null); then
  fail "morvik-render from the package failed"
elif ! file -b "$tmp/render.wav" | grep -q 'WAVE audio.*16 bit, mono 4000 Hz'; then
  fail "morvik-render wrote no 16-bit mono 4000 Hz WAV: $(file -b "$tmp/render.wav")"
fi

if ((failures > 0)); then
  echo "package-check: $failures check(s) failed" >&2
  exit 1
fi
cp "$deb" "$build/"
echo "package-check: passed; the package is $build/$(basename "$deb")"
