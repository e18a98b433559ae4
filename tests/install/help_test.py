#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
"""Every form of help and version of verdanta and verdanta-tool prints on
standard output, nothing on standard error, and ends with 0; mistakes print
on standard error and end with 2; an input that cannot be opened ends the
tool at once. Usage: help_test.py BUILD-FOLDER"""
import subprocess
import sys
import time

build = sys.argv[1]
program = f"{build}/app/verdanta"
tool = f"{build}/tools/verdanta-tool"

# (command, exit code, a text standard output holds, or None where output goes to standard error)
cases = [
    ([program, "--help"], 0, "Usage: verdanta"),
    ([program, "--version"], 0, "Verdanta "),
    ([tool, "--help"], 0, "Usage: verdanta-tool SUBCOMMAND"),
    ([tool, "-h"], 0, "Usage: verdanta-tool SUBCOMMAND"),
    ([tool, "help"], 0, "Usage: verdanta-tool SUBCOMMAND"),
    ([tool, "--version"], 0, "verdanta-tool (Verdanta) "),
    ([tool, "help", "engine"], 0, "Usage: verdanta-tool engine"),
    ([tool, "engine", "--help"], 0, "Usage: verdanta-tool engine"),
    ([tool, "engine", "--input", "demo", "-h"], 0, "Usage: verdanta-tool engine"),
    ([tool, "setup", "--help"], 0, "Usage: verdanta-tool setup"),
    ([tool, "engine", "--version"], 0, "verdanta-tool (Verdanta) "),
    ([tool], 2, None),
    ([tool, "nosuch"], 2, None),
    ([tool, "help", "nosuch"], 2, None),
    ([tool, "engine", "--nosuch"], 2, None),
]

failures = []
for command, code, shown in cases:
    done = subprocess.run(command, capture_output=True, text=True, timeout=30)
    words = " ".join(command[1:]) or "(nothing)"
    name = command[0].rsplit("/", 1)[-1]
    if done.returncode != code:
        failures.append(f"{name} {words}: ended with {done.returncode}, not {code}")
    if shown is not None:
        if shown not in done.stdout:
            failures.append(f"{name} {words}: standard output lacks {shown!r}: {done.stdout[:200]!r}")
        if done.stderr:
            failures.append(f"{name} {words}: wrote on standard error: {done.stderr[:200]!r}")
    elif done.stdout or not done.stderr:
        failures.append(f"{name} {words}: a mistake belongs on standard error, not standard output")

# The input fails at once, so the tool must not wait out the time it gives
# a slow input to start.
start = time.monotonic()
done = subprocess.run([tool, "engine", "--input", "file:/nonexistent/match.mp4", "--seconds", "2"],
                      capture_output=True, text=True, timeout=60)
took = time.monotonic() - start
if done.returncode != 1 or "Could not open this video" not in done.stdout:
    failures.append(f"a missing file: ended with {done.returncode}: {done.stdout!r}")
if took > 2:
    failures.append(f"a missing file: the tool ended only after {took:.1f} s")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
