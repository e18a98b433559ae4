#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
# A long run of the engine on the demo pitch with every kind of output busy:
# SRT (listener, one FFmpeg receiver), the RTSP server (four FFmpeg receivers
# over TCP) and the full-screen output on a private display. Every 30 s the
# engine's resident memory goes into OUT/rss.tsv; the tool's own lines (one
# per --report-every period, then its summary) go into OUT/engine.jsonl.
#
#   scripts/soak.sh TOOL OUT [SECONDS] [PORT_BASE]
#
# TOOL is a built verdanta-tool; SECONDS defaults to 1800, PORT_BASE to 9400, REPORT_EVERY
# (seconds) to 60
# (SRT on PORT_BASE, RTSP on PORT_BASE+1). Run it under `taskset`; the
# sanitizers' settings are taken from the environment as they are.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
if [ -z "${DISPLAY:-}" ]; then
    exec bash "$here/with-display.sh" bash "$0" "$@"
fi
tool=$(realpath "$1")
out=$2
seconds=${3:-1800}
base=${4:-9400}
srtPort=$base
rtspPort=$((base + 1))
mkdir -p "$out"
export VDT_RTSP_PASSWORD=${VDT_RTSP_PASSWORD:-soak-password}

run() {
    local periodic=()
    # (grep reads it all: a tool run under a wrapper must not die of a closed pipe)
    if "$tool" help engine 2>&1 | grep -- --report-every >/dev/null; then
        periodic=(--report-every "${REPORT_EVERY:-60}")
    fi
    "$tool" engine --input demo --seconds "$seconds" --full-screen "${periodic[@]}" \
        --srt-listen "$srtPort" --rtsp-server "$rtspPort" >"$out/engine.jsonl" 2>"$out/engine.log" &
    engine=$!
    echo "$engine" >"$out/engine.pid"

    # Running, and not a zombie waiting to be reaped (which kill -0 still finds).
    alive() {
        local state
        state=$(awk '/^State:/ {print $2}' "/proc/$engine/status" 2>/dev/null) && [ -n "$state" ] && [ "$state" != Z ]
    }

    # A receiver plays until the engine ends, and connects again whenever it
    # stops while the engine still runs; every such stop is logged. Each
    # connection counts its pictures in a progress file of its own
    # (NAME.progress, then NAME.2.progress ...).
    receive() {
        local name=$1 attempt=1 progress
        shift
        while alive; do
            progress=$out/$name.progress
            [ "$attempt" -gt 1 ] && progress=$out/$name.$attempt.progress
            ffmpeg -nostdin -hide_banner -loglevel warning -stats_period 30 -progress "$progress" \
                "$@" -f null - 2>>"$out/$name.log" || true
            sleep 1 # the engine may be closing its outputs on its way out
            alive || break
            echo "$(date -u +%T) $name stopped, connecting again" >>"$out/receivers.log"
            attempt=$((attempt + 1))
        done
    }
    sleep 8 # the outputs start 2 s after the first frame
    receive srt -i "srt://127.0.0.1:$srtPort?mode=caller&latency=120000" &
    for i in 1 2 3 4; do
        receive "rtsp$i" -rtsp_transport tcp -i "rtsp://verdanta:$VDT_RTSP_PASSWORD@127.0.0.1:$rtspPort/live" &
    done

    start=$(date +%s)
    printf 'seconds\tvmRssKb\tvmHwmKb\tthreads\tload1\n' >"$out/rss.tsv"
    while alive; do
        if status=$(cat "/proc/$engine/status" 2>/dev/null); then
            rss=$(awk '/^VmRSS/ {print $2}' <<<"$status")
            hwm=$(awk '/^VmHWM/ {print $2}' <<<"$status")
            threads=$(awk '/^Threads/ {print $2}' <<<"$status")
            printf '%d\t%s\t%s\t%s\t%s\n' $(($(date +%s) - start)) "$rss" "$hwm" "$threads" \
                "$(cut -d' ' -f1 /proc/loadavg)" >>"$out/rss.tsv"
        fi
        sleep 30
    done
    local rc=0
    wait "$engine" || rc=$?
    echo "engine exit $rc" >>"$out/receivers.log"
    wait
}

run
