#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# How long the program takes to end after SIGTERM and SIGINT in each state of
# the stop-signal tests, over several runs: the longest and the median per
# state and signal, in ms.
# Usage: scripts/measure-stop-times.sh [BUILD] [RUNS]   (build, 3)
set -euo pipefail
build=${1:-build}
runs=${2:-3}
tests="$build/tests/app/stop_signal_tests"
[ -x "$tests" ] || { echo "No $tests: build the tests first." >&2; exit 1; }
for ((run = 1; run <= runs; run++)); do
  "$tests" | grep -E '^[A-Za-z]+: the program ended [0-9]+ ms after SIG(TERM|INT)$' || true
done | awk '{ print $1, $8, $5 }' | sort -k1,2 -k3,3n | awk '
  function report() { if (n) printf "%-24s runs %d, median %d ms, longest %d ms\n", key, n, t[int((n + 1) / 2)], t[n] }
  { k = $1 " " $2; if (k != key) { report(); key = k; n = 0 } t[++n] = $3 }
  END { report() }'
