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
  # VA-API's drivers for H.264 encoding on AMD (Mesa) and Intel graphics
  mesa-va-drivers intel-media-va-driver
  # windows, GPU and interface
  libimgui-dev libsdl2-dev libepoxy-dev libegl-dev libgl-dev libgl1 libgl1-mesa-dri libegl-mesa0 libx11-dev
  libx11-xcb-dev libxcb1-dev
  xvfb xauth
  # drawing text and pictures
  libcairo2-dev libpango1.0-dev fontconfig libfontconfig-dev libfreetype-dev fonts-noto-core
  # the remote control: HTTP and WebSocket (Boost.Beast), JSON
  libboost-dev nlohmann-json3-dev
  # file dialogs and web pages
  zenity xdg-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # real glTF, GLB and OBJ models made by other tools
  assimp-testmodels
  # simplified index chains for detailed models drawn small (levels of detail)
  libmeshoptimizer-dev
  # the window tests' synthetic input and screenshots, a desktop's window manager, and
  # closing the window from outside as a desktop can
  libxtst-dev imagemagick openbox xdotool
  # checking the installed menu entry and the Debian package (make install, make deb)
  desktop-file-utils dpkg-dev
  # the remote control's WebSocket and page tests (the page in Debian's chromium through puppeteer-core)
  python3-websockets curl chromium nodejs
  # the SRT output's lossy-link test drops packets with nftables
  nftables
  # RTSP peers for the input and output tests
  libgstrtspserver-1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-good
  # fuzzing the model readers (make fuzz): libFuzzer and the sanitizers
  clang libclang-rt-14-dev
)

# puppeteer-core for the page test, from npm into the test's own folder; it
# drives Debian's chromium and never downloads a browser.
install_browser_driver() {
  local folder
  folder="$(cd "$(dirname "$0")/.." && pwd)/tests/app/browser"
  if [ ! -d "$folder/node_modules/puppeteer-core" ]; then
    (cd "$folder" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund)
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1 || ! dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed'; then
    missing+=("$p")
  fi
done

# Debian's npm, unless the installed Node.js brings its own.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  install_browser_driver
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
install_browser_driver
