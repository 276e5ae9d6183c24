#!/usr/bin/env bash
# Installs what the trainer needs (apt-get; root or sudo), builds it and starts it.
# The trainer writes its recording "deda.wav" to the folder you start it from.
set -euo pipefail
source "$(dirname "$0")/common.sh"

install_packages "${MORVIK_BUILD_PACKAGES[@]}"
configure_and_build "$MORVIK_ROOT/build-release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DMORVIK_BUILD_BENCH=OFF
exec "$MORVIK_ROOT/build-release/app/morvik" "$@"
