#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# Runs every fuzz target for a bounded time on a copy of its seed corpus: the
# model readers' (here), the setup reader's (tests/setup/fuzz) and the RTSP
# server's request parser (tests/outputs/fuzz) and the remote control's requests
# (tests/remote/fuzz).
# Fails on any crash, leak or run longer than 2 s. Usage: run.sh BUILD SECONDS
set -euo pipefail
build=$1
seconds=$2
tests=$(cd "$(dirname "$0")/../.." && pwd)
# Pictures claiming billions of pixels would otherwise be allocated by the decoder.
export OPENCV_IO_MAX_IMAGE_PIXELS=16777216
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
# Real files made by other tools seed the corpora beside our own seeds.
models=/usr/share/assimp/models
seed_from_models() { # NAME EXTENSION...
  local name=$1; shift
  [ -d "$models" ] || return 0
  for extension in "$@"; do
    find "$models" -type f -iname "*.$extension" -size -64k -exec cp -n {} "$build/fuzz-corpus/$name/" \;
  done
}
status=0
for target in models/fuzz:json models/fuzz:gltf models/fuzz:obj models/fuzz:blob setup/fuzz:setup outputs/fuzz:rtsp_request remote/fuzz:remote_request; do
  name=${target#*:}
  here=$tests/${target%:*}
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work" "$build/fuzz-findings/$name"
  case $name in
    json) seed_from_models json gltf ;;
    gltf) seed_from_models gltf gltf glb ;;
    obj) seed_from_models obj obj ;;
  esac
  echo "== fuzz_$name for $seconds s"
  if ! "$build/tests/${target%:*}/fuzz_$name" "$work" "$here/corpus/$name" \
      -dict="$here/$name.dict" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/fuzz-findings/$name/" \
      2>"$build/fuzz-$name.log"; then
    echo "fuzz_$name found a fault; see $build/fuzz-$name.log and $build/fuzz-findings/$name/"
    tail -n 40 "$build/fuzz-$name.log"
    status=1
  fi
  grep -E 'stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$build/fuzz-$name.log" || true
done
exit $status
