#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# Installs the build into a temporary prefix and runs the program from there,
# then builds the Debian package and checks what it depends on, what it holds
# and what lintian says of it.
# Usage: install_test.sh BUILD-FOLDER
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
"$work/prefix/bin/verdanta" --version | grep -qx 'Verdanta [0-9.]*'
"$work/prefix/bin/verdanta" --help | grep -q -- '--selftest'
metainfo=share/metainfo/invalid.verdanta.Verdanta.metainfo.xml
for file in bin/verdanta-tool share/applications/verdanta.desktop share/mime/packages/verdanta-setup.xml \
    share/icons/hicolor/48x48/apps/verdanta.png share/icons/hicolor/256x256/apps/verdanta.png \
    share/icons/hicolor/scalable/mimetypes/application-x-verdanta-setup.svg "$metainfo" \
    share/man/man1/verdanta.1.gz share/man/man1/verdanta-tool.1.gz \
    share/doc/verdanta/copyright share/doc/verdanta/changelog.gz; do
  [ -e "$work/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
desktop-file-validate "$work/prefix/share/applications/verdanta.desktop"
appstreamcli validate --no-net "$work/prefix/$metainfo" >/dev/null ||
  { appstreamcli validate --no-net "$work/prefix/$metainfo"; exit 1; }

# Installed into a running system, the desktop's caches know the new type and icons.
grep -q 'application/x-verdanta-setup' "$work/prefix/share/mime/mime.cache" ||
  { echo "the MIME cache was not refreshed"; exit 1; }
[ -s "$work/prefix/share/icons/hicolor/icon-theme.cache" ] || { echo "the icon cache was not refreshed"; exit 1; }
grep -q 'application/x-verdanta-setup' "$work/prefix/share/mime/application/x-verdanta-setup.xml" 2>/dev/null ||
  { echo "the MIME database has no entry for setup files"; exit 1; }

# The manual pages read without a warning from groff, and name every option of --help.
for page in verdanta verdanta-tool; do
  warnings=$(MANWIDTH=80 man --warnings -l "$work/prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$page.1: $warnings"; exit 1; }
done
man -l "$work/prefix/share/man/man1/verdanta.1.gz" 2>/dev/null > "$work/verdanta.txt"
for option in $("$work/prefix/bin/verdanta" --help | grep -o '^  --[a-z-]*'); do
  grep -q -- "$option" "$work/verdanta.txt" || { echo "verdanta.1 does not describe $option"; exit 1; }
done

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
dpkg-deb -x "$deb" "$work/unpacked"
for binary in verdanta verdanta-tool; do
  file "$work/unpacked/usr/bin/$binary" | grep -q ', stripped' || { echo "$binary is not stripped in the package"; exit 1; }
done
# lintian's errors and warnings; its notes (I:) and pedantic remarks are left.
findings=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
[ -z "$findings" ] || { echo "lintian: $findings"; exit 1; }
echo "installed and packaged: $(basename "$deb")"
