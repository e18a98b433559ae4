#!/usr/bin/env bash
# Runs the RTSP request parser's fuzz target for a bounded time on a copy of
# its seed corpus. Fails on any crash, leak or run longer than 2 s.
# Usage: run.sh BUILD SECONDS
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
name=rtsp_request
work="$build/fuzz-corpus/$name"
mkdir -p "$work" "$build/fuzz-findings/$name"
echo "== fuzz_$name for $seconds s"
status=0
if ! "$build/tests/outputs/fuzz/fuzz_$name" "$work" "$here/corpus/$name" \
    -dict="$here/rtsp.dict" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
    -max_len=70000 -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name/" \
    2>"$build/fuzz-$name.log"; then
  echo "fuzz_$name found a fault; see $build/fuzz-$name.log and $build/fuzz-findings/$name/"
  tail -n 40 "$build/fuzz-$name.log"
  status=1
fi
grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$build/fuzz-$name.log" || true
exit $status
