#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# Installs, with Debian's apt, the packages Verdanta needs, in three sets:
#   run   building and running the program and its tool (make run, make install)
#   test  run, and what the tests and benchmarks add (make test, make bench, make deb)
#   fuzz  run, and what the fuzz targets add (make fuzz)
# Packages already present are left alone, so a second run needs no network.
#
# Usage: install-deps.sh [run|test|fuzz]          installs what the set lacks (run without a set)
#        install-deps.sh --missing [run|test|fuzz] prints what the set lacks, one a line, and installs nothing
set -euo pipefail

run_packages=(
  # build tools
  cmake ninja-build pkg-config g++ make git
  # computer vision and media
  libopencv-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libwebp-dev
  libsrt-gnutls-dev
  # VA-API's drivers for H.264 encoding on AMD (Mesa) and Intel graphics
  mesa-va-drivers intel-media-va-driver
  # windows, GPU and interface
  libimgui-dev libsdl2-dev libepoxy-dev libegl-dev libgl-dev libgl1 libgl1-mesa-dri libegl-mesa0 libx11-dev
  libx11-xcb-dev libxcb1-dev
  # drawing text and pictures
  libcairo2-dev libpango1.0-dev fontconfig libfontconfig-dev libfreetype-dev fonts-noto-core
  # the remote control: HTTP and WebSocket (Boost.Beast), JSON
  libboost-dev nlohmann-json3-dev
  # file dialogs and web pages
  zenity xdg-utils
  # simplified index chains for detailed models drawn small (levels of detail)
  libmeshoptimizer-dev
)

test_packages=(
  # a private X display for the window tests
  xvfb xauth
  # test media made at test time, and the benchmarks' inputs
  ffmpeg
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # real glTF, GLB and OBJ models made by other tools
  assimp-testmodels
  # the window tests' synthetic input and screenshots, a desktop's window manager, and
  # closing the window from outside as a desktop can
  libxtst-dev imagemagick openbox xdotool
  # checking the installed menu entry, the metainfo and the Debian package (make install, make deb)
  desktop-file-utils appstream dpkg-dev man-db file lintian
  # the remote control's WebSocket and page tests (the page in Debian's chromium through puppeteer-core,
  # which npm fetches over HTTPS)
  python3-websockets curl chromium nodejs ca-certificates
  # the SRT output's lossy-link test drops packets with nftables
  nftables
  # RTSP peers for the input and output tests
  libgstrtspserver-1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-good
)

fuzz_packages=(
  # libFuzzer and the sanitizers
  clang libclang-rt-14-dev
)

list_only=0
if [ "${1:-}" = --missing ]; then
  list_only=1
  shift
fi
set_name=${1:-run}
packages=("${run_packages[@]}")
case "$set_name" in
  run) ;;
  test) packages+=("${test_packages[@]}") ;;
  fuzz) packages+=("${fuzz_packages[@]}") ;;
  *)
    echo "install-deps.sh: there is no set \"$set_name\"; the sets are run, test and fuzz." >&2
    exit 2
    ;;
esac

# dpkg-query prints one short line a package, or fails for a package it has
# never heard of; its output is read whole, so no early reader cuts it off.
installed_status() {
  dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true
}

missing=()
for p in "${packages[@]}"; do
  if [ "$(installed_status "$p")" != installed ]; then
    missing+=("$p")
  fi
done
# Debian's npm for the page test, unless the installed Node.js brings its own.
if [ "$set_name" = test ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ "$list_only" -eq 1 ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    printf '%s\n' "${missing[@]}"
  fi
  exit 0
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  run_root=()
  if [ "$(id -u)" -ne 0 ]; then
    run_root=(sudo)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${run_root[@]}" apt-get update -q
  "${run_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# puppeteer-core for the page test, from npm into the test's own folder; it
# drives Debian's chromium and never downloads a browser.
if [ "$set_name" = test ]; then
  folder="$(cd "$(dirname "$0")/.." && pwd)/tests/app/browser"
  if [ ! -d "$folder/node_modules/puppeteer-core" ]; then
    (cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
fi
