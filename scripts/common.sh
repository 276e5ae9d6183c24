# Shared by scripts/run.sh, scripts/test.sh and scripts/bench.sh: the Debian
# packages the project needs and a configure-and-build step.
# Sourced, not run.

MORVIK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# To build and run the trainer.
MORVIK_BUILD_PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-serialport-dev qt6-multimedia-dev
  libfontconfig-dev fonts-liberation2
  librsvg2-bin
  libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev libsqlite3-dev libcairo2-dev libpulse-dev
  libxcb-damage0-dev
)
# To run the tests: a private sound server and its recorder, ptys, a virtual
# display for the restart test, setpriv for the permission test, clang's
# libFuzzer for the fuzz targets (scripts/fuzz.sh), and for the desktop
# checks: Orca over AT-SPI (scripts/atspi-check.sh), Weston and mutter
# (scripts/wayland-check.sh).
MORVIK_TEST_PACKAGES=(
  pulseaudio pulseaudio-utils socat sox
  xvfb xauth x11-utils imagemagick
  util-linux procps time
  clang-format
  clang libclang-rt-14-dev
  libsox-fmt-all sndfile-programs ebook2cw
  orca python3-pyatspi at-spi2-core dbus xdotool x11-xkb-utils
  weston mutter qt6-wayland
)
# To run the sound tests against PipeWire (MORVIK_TEST_SOUND_SERVER=pipewire
# scripts/test.sh): the server, its session manager and PulseAudio service.
MORVIK_PIPEWIRE_PACKAGES=(
  pipewire pipewire-pulse wireplumber dbus
)
# To run the comparisons with other programs (scripts/*-compare.sh): the
# reference decoders and encoders, a private sound server, a virtual display
# for fldigi and Debian's Python for its XML-RPC interface.
MORVIK_BENCH_PACKAGES=(
  multimon-ng fldigi ebook2cw sox time
  pulseaudio pulseaudio-utils xvfb xauth python3
)
# To build and check the Debian package (scripts/package-check.sh): CPack's
# dependency scan, Debian's own checks, man for the manual pages, gio to
# launch the menu entry.
MORVIK_PACKAGE_CHECK_PACKAGES=(
  dpkg-dev file lintian desktop-file-utils appstream
  man-db groff-base libglib2.0-bin
)

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# Installs the named Debian packages that are not installed yet.
install_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    if [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) != "install ok installed" ]]; then
      missing+=("$pkg")
    fi
  done
  if ((${#missing[@]} == 0)); then return 0; fi
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# configure_and_build BUILD_DIR [extra cmake arguments...]
configure_and_build() {
  local dir=$1; shift
  cmake -S "$MORVIK_ROOT" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}

# miscopy RATE SEED CHANGED < TEXT > COPY: a copy with RATE of its characters
# wrong, a third each missed, changed to CHANGED and doubled (the same
# copy for the same SEED).
miscopy() {
  awk -v rate="$1" -v seed="$2" -v changed="$3" 'BEGIN { srand(seed) } {
    out = ""
    for (i = 1; i <= length($0); i++) {
      c = substr($0, i, 1); r = rand()
      if (r < rate / 3) continue
      if (r < 2 * rate / 3) c = changed
      else if (r < rate) c = c c
      out = out c
    }
    print out
  }'
}
