#!/usr/bin/env bash
# Installs, with Debian's apt, every package Verdanta needs to build, test and run.
# Packages already present are left alone, so a second run needs no network.
set -euo pipefail

packages=(
  # build tools
  cmake ninja-build pkg-config g++ make git
  # computer vision and media
  libopencv-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavdevice-dev ffmpeg libwebp-dev
  libsrt-gnutls-dev
  # windows, GPU and interface
  libimgui-dev libsdl2-dev libepoxy-dev libegl-dev libgl-dev libgl1 libgl1-mesa-dri libegl-mesa0 libx11-dev
  xvfb xauth
  # drawing text and pictures
  libcairo2-dev libpango1.0-dev fontconfig libfontconfig-dev libfreetype-dev fonts-noto-core
  # file dialogs and web pages
  zenity xdg-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # real glTF, GLB and OBJ models made by other tools
  assimp-testmodels
  # the window tests' synthetic input and screenshots
  libxtst-dev imagemagick
  # checking the installed menu entry and the Debian package (make install, make deb)
  desktop-file-utils dpkg-dev
  # RTSP peers for the input and output tests
  libgstrtspserver-1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-good
  # fuzzing the model readers (make fuzz): libFuzzer and the sanitizers
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1 || ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
run_root=()
if [ "$(id -u)" -ne 0 ]; then
  run_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run_root[@]}" apt-get update -q
"${run_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
