#!/usr/bin/env bash
# Runs `verdanta --demo --selftest` under a private Xvfb in a temporary working
# folder and checks its report: every step "ok", the setup file gone, and the
# exit code the number of failed steps (0 when all pass).
#
# Usage: selftest_test.sh PROGRAM [STEP THAT MAY FAIL]...
# The steps named after PROGRAM belong to tools this build does not have yet;
# they must still be reported, and their failures counted in the exit code.
set -uo pipefail
program=$(realpath "$1")
shift
may_fail=("$@")
steps=("drag the graphic" "turn the graphic" "resize the graphic" "drag a field corner"
  "select another graphic and drag it" "drag a scoreboard on the screen" "resize the scoreboard"
  "drag a standing graphic" "turn a standing graphic" "resize a standing graphic" "match a real post"
  "save and open the setup")

# One run in a fresh folder under a fresh X server; 0 when the report is right.
check_once() {
  folder=$(mktemp -d)
  server=
  # Run in a subshell: its end stops the server and removes the folder.
  trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$folder"' EXIT
  cd "$folder" || return 1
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
    return 1
  fi
  start=$(date +%s%N)
  DISPLAY=":$(cat display.txt)" "$program" --demo --selftest >stdout.txt 2>stderr.txt
  code=$?
  echo "The self-test took $((($(date +%s%N) - start) / 1000000)) ms and ended with $code."
  grep -F "Self-test: " stderr.txt
  if [ ! -f selftest.txt ]; then
    echo "No selftest.txt was written."
    cat stderr.txt
    return 1
  fi
  cat selftest.txt
  failed=0
  expected_code=0
  for step in "${steps[@]}"; do
    line=$(grep -F "$step: " selftest.txt | head -n 1)
    if [ -z "$line" ]; then
      echo "The report has no line for \"$step\"."
      failed=1
      continue
    fi
    verdict=${line#"$step: "}
    verdict=${verdict%% *}
    pending=0
    for name in "${may_fail[@]}"; do
      [ "$name" = "$step" ] && pending=1
    done
    if [ "$verdict" = "FAILED" ] && [ $pending = 1 ]; then
      expected_code=$((expected_code + 1))
    elif [ "$verdict" != "ok" ]; then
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
  if [ "$code" -ne "$expected_code" ]; then
    echo "The exit code is $code, not $expected_code."
    failed=1
  fi
  [ $failed = 0 ] || cat stderr.txt
  return $failed
}

# A real fault fails every run; a machine so loaded that the moving demo
# outruns the drags fails one now and then, so one failed run is run again.
for attempt in 1 2; do
  (check_once)
  result=$?
  [ $result = 0 ] && exit 0
  echo "Run $attempt of the self-test failed."
done
exit 1
