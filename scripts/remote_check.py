#!/usr/bin/python3
"""Drives a running `verdanta --demo --remote=PORT` over HTTP: takes the sample
logo off and on air, changes the score and starts the clock, and measures each
request's round trip, the WebSocket event's delay and, in the pictures read
back from the SRT output, how many received frames after the answer the
change shows. Prints one JSON object as its last line.

    xvfb-run -a ./build/app/verdanta --demo --remote=8750 &
    /usr/bin/python3 scripts/remote_check.py 8750
"""
import asyncio
import json
import subprocess
import sys
import threading
import time
import urllib.request

import websockets

PORT = int(sys.argv[1]) if len(sys.argv) > 1 else 8750
BASE = f"http://127.0.0.1:{PORT}"
W, H = 480, 270


def call(method, path, body=None):
    data = json.dumps(body or {}).encode() if method != "GET" else None
    request = urllib.request.Request(BASE + path, data=data, method=method)
    if data is not None:
        request.add_header("Content-Type", "application/json")
    start = time.monotonic()
    try:
        with urllib.request.urlopen(request, timeout=30) as response:
            answer = json.loads(response.read() or b"{}")
            status = response.status
    except urllib.error.HTTPError as error:
        answer, status = json.loads(error.read() or b"{}"), error.code
    end = time.monotonic()
    return status, answer, start, end


events = []  # (time, message)


def follow_events():
    async def run():
        async with websockets.connect(f"ws://127.0.0.1:{PORT}/api/events") as socket:
            async for text in socket:
                events.append((time.monotonic(), json.loads(text)))
    asyncio.run(run())


frames = []  # (time, bytes of the grey picture)


def read_output():
    reader = subprocess.Popen(
        ["ffmpeg", "-loglevel", "error", "-fflags", "nobuffer", "-flags", "low_delay",
         "-i", "srt://127.0.0.1:9000?mode=caller&latency=20000", "-vf", f"scale={W}:{H}",
         "-pix_fmt", "gray", "-f", "rawvideo", "-"], stdout=subprocess.PIPE)
    size = W * H
    while True:
        picture = reader.stdout.read(size)
        if len(picture) < size:
            return
        frames.append((time.monotonic(), picture))


def crop_mean(picture, cx, cy, half_w, half_h):
    total, count = 0, 0
    for y in range(max(0, cy - half_h), min(H, cy + half_h)):
        row = picture[y * W + max(0, cx - half_w): y * W + min(W, cx + half_w)]
        total += sum(row)
        count += len(row)
    return total / max(count, 1)


def crop(picture, cx, cy, half_w, half_h):
    return [picture[y * W + x] for y in range(max(0, cy - half_h), min(H, cy + half_h))
            for x in range(max(0, cx - half_w), min(W, cx + half_w))]


def frames_until_change(answer_time, region):
    """Received frames after the answer until the region differs from the last
    frame before it more than it moved in the frames before."""
    before = [f for f in frames if f[0] <= answer_time]
    after = [f for f in frames if f[0] > answer_time]
    if len(before) < 4 or not after:
        return None, None
    base = crop(before[-1][1], *region)
    noise = 0
    for a, b in zip(before[-4:-1], before[-3:]):
        ca, cb = crop(a[1], *region), crop(b[1], *region)
        noise = max(noise, sum(abs(p - q) for p, q in zip(ca, cb)) / len(ca))
    for index, (at, picture) in enumerate(after[:30]):
        now = crop(picture, *region)
        difference = sum(abs(p - q) for p, q in zip(base, now)) / len(base)
        if difference > max(2.0, 3 * noise):
            return index + 1, (at - answer_time) * 1000
    return None, None


def main():
    deadline = time.monotonic() + 90
    while True:
        try:
            status, answer, _, _ = call("GET", "/api/status")
            if status == 200 and answer.get("video"):
                break
        except OSError:
            pass
        if time.monotonic() > deadline:
            sys.exit("Verdanta's remote control did not answer with video within 90 s.")
        time.sleep(0.5)
    call("POST", "/api/graphics", {"add": "scoreboard"})
    call("PATCH", "/api/scoreboard", {"clock": "stop", "clockSet": "10:00"})
    call("PATCH", "/api/graphics/0", {"placement": "screen", "corner": "topLeft"})
    call("PATCH", "/api/graphics/1", {"corner": "bottomRight"})
    status, answer, _, _ = call("POST", "/api/outputs/srt/start")
    assert status == 200, answer
    graphics = call("GET", "/api/graphics")[1]
    threading.Thread(target=follow_events, daemon=True).start()
    threading.Thread(target=read_output, daemon=True).start()
    time.sleep(6)

    def centre(g):
        return int(g["screenX"] * W), int(g["screenY"] * H)
    board = (*centre(graphics[1]), int(graphics[1]["screenWidth"] * W / 2), 8)
    # The logo lets some of the moving pitch through; the board, on air with
    # it, covers its area in full, so the fades are watched there.
    steps = [("take the logo off air", "POST", "/api/off-air", {}, board),
             ("put the logo on air", "POST", "/api/on-air", {}, board),
             ("change the score", "PATCH", "/api/scoreboard", {"homeScoreChange": 1}, board),
             ("start the clock", "PATCH", "/api/scoreboard", {"clock": "start"}, board)]
    results = []
    for name, method, path, body, region in steps:
        status, answer, sent, answered = call(method, path, body)
        time.sleep(3)
        event = next((t for t, m in events if t >= sent and m["type"] == "change"), None)
        count, ms = frames_until_change(answered, region)
        results.append({"step": name, "status": status, "roundTripMs": round((answered - sent) * 1000, 1),
                        "eventAfterSendMs": round((event - sent) * 1000, 1) if event else None,
                        "outputFramesUntilSeen": count, "outputMsUntilSeen": round(ms, 1) if ms else None})
    trips = sorted(end - start for _, _, start, end in (call("GET", "/api/status") for _ in range(21)))
    status = call("GET", "/api/status")[1]
    print(json.dumps({"steps": results, "getStatusMedianMs": round(trips[10] * 1000, 2),
                      "engineFps": round(status["frameRate"], 1), "engineDelayMs": round(status["delayMs"], 1),
                      "srtDelayMs": round(status["outputs"][0]["delayMs"], 1),
                      "outputFramesRead": len(frames)}))


main()
