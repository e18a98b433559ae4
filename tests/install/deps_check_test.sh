#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# On a machine with every test package installed (as the tests need), the
# set-up script's check finds nothing missing, 50 times in a row; a check
# that loses dpkg's answer now and then would install again.
# Usage: deps_check_test.sh install-deps.sh
set -euo pipefail
script=$1
for i in $(seq 50); do
  missing=$(bash "$script" --missing test)
  if [ -n "$missing" ]; then
    echo "check $i of 50 found missing: $missing"
    exit 1
  fi
done
