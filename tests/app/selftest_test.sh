#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# Runs `verdanta --demo --selftest` under a private Xvfb in a temporary working
# folder and checks its report: every step "ok", the setup file gone, and the
# exit code 0.
#
# Usage: selftest_test.sh PROGRAM
set -uo pipefail
program=$(realpath "$1")
steps=("drag the graphic" "turn the graphic" "resize the graphic" "drag a field corner"
  "select another graphic and drag it" "drag a scoreboard on the screen" "resize the scoreboard"
  "drag a standing graphic" "turn a standing graphic" "resize a standing graphic" "match a real post"
  "hold, scan again, release" "save and open the setup")

folder=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$folder"' EXIT
cd "$folder" || exit 1
export XDG_CONFIG_HOME="$folder/config" # nothing remembered from or for other runs
# A private X server on a free display; it writes the display's number once it is ready.
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>display.txt 2>xvfb.txt &
server=$!
for _ in $(seq 100); do
  [ -s display.txt ] && break
  sleep 0.1
done
if [ ! -s display.txt ]; then
  echo "Xvfb did not start."
  cat xvfb.txt
  exit 1
fi
start=$(date +%s%N)
DISPLAY=":$(cat display.txt)" "$program" --demo --selftest >stdout.txt 2>stderr.txt
code=$?
echo "The self-test took $((($(date +%s%N) - start) / 1000000)) ms and ended with $code."
# How often it waited for the field or pressed again, then its summary.
grep -F -e "[selftest]" -e "Self-test: " stderr.txt
if [ ! -f selftest.txt ]; then
  echo "No selftest.txt was written."
  cat stderr.txt
  exit 1
fi
cat selftest.txt
failed=0
for step in "${steps[@]}"; do
  line=$(grep -F "$step: " selftest.txt | head -n 1)
  if [ -z "$line" ]; then
    echo "The report has no line for \"$step\"."
    failed=1
    continue
  fi
  verdict=${line#"$step: "}
  verdict=${verdict%% *}
  if [ "$verdict" != "ok" ]; then
    echo "The step \"$step\" failed."
    failed=1
  fi
done
if [ "$(wc -l <selftest.txt)" -ne ${#steps[@]} ]; then
  echo "The report has $(wc -l <selftest.txt) lines, not ${#steps[@]}."
  failed=1
fi
if [ -e selftest.vdt ]; then
  echo "selftest.vdt was left behind."
  failed=1
fi
if [ "$code" -ne 0 ]; then
  echo "The exit code is $code, not 0."
  failed=1
fi
[ $failed = 0 ] || cat stderr.txt
exit $failed

