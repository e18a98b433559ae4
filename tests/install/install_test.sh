#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the program from there,
# then builds the Debian package and checks what it depends on.
# Usage: install_test.sh BUILD-FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
"$work/prefix/bin/verdanta" --version | grep -qx 'Verdanta [0-9.]*'
"$work/prefix/bin/verdanta" --help | grep -q -- '--selftest'
for file in bin/verdanta-tool share/applications/verdanta.desktop share/mime/packages/verdanta-setup.xml \
    share/icons/hicolor/48x48/apps/verdanta.png share/icons/hicolor/256x256/apps/verdanta.png; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$work/prefix/share/applications/verdanta.desktop"
fi

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(ls "$work"/package/verdanta_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libopencv-core libavcodec libsdl2 libepoxy0 libgl1-mesa-dri fonts-noto-core zenity xdg-utils; do
  case "$depends" in
    *"$needed"*) ;;
    *) echo "the package does not depend on $needed: $depends"; exit 1 ;;
  esac
done
dpkg-deb -c "$deb" > "$work/contents"
grep -q './usr/bin/verdanta$' "$work/contents"
echo "installed and packaged: $(basename "$deb")"
