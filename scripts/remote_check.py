#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
"""Drives a running `verdanta --demo --remote=PORT` over HTTP and through its
page in headless chromium: takes the graphics off and on air, changes the score
and starts the clock, and measures each request's round trip, the WebSocket
event's delay and, in the pictures read back from the RTSP server by a real
receiver (ffmpeg), how many of the engine's finished frames after the answer
the change shows. Prints a summary and, as its last line, one JSON object.

    xvfb-run -a ./build/app/verdanta --demo --remote=8750 &
    /usr/bin/python3 scripts/remote_check.py 8750

The RTSP server is started through the remote control with a receivers'
password of this run's own. ffmpeg reads it and gives the pictures; a second
receiver in this script notes when each picture's last RTP packet arrives
(ffmpeg itself hands a picture on only once the next one begins, a picture
late). Where a picture stood in the engine's time: its arrival less the way
from the engine's finished frame to the network, which the program's own
status gives (the RTSP output's delay less the engine's, both counted from
the input frame's arrival; the way holds the read-back and the encoding).
Pictures the output repeats because the engine was late are no new frames and
are not counted. The clock's first visible change is its first tick, a second
after the start, in the frames of camera pictures that came after it.

Map: HTTP and the WebSocket; the receivers; the status sampler; finding a
change in the pictures; the steps over HTTP and through the page; the round
trips; the report. VDT_REMOTE_SAVE=FILE keeps a run's pictures and times,
VDT_REMOTE_LOAD=FILE reports on them again.
"""
import asyncio
import hashlib
import json
import os
import pickle
import re
import secrets
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

import websockets

PORT = int(sys.argv[1]) if len(sys.argv) > 1 else 8750
BASE = f"http://127.0.0.1:{PORT}"
HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 480, 270
PAUSE = 3.0  # s between steps: every fade has ended before the next step


# --- HTTP and the WebSocket -------------------------------------------------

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
    return status, answer, start * 1000, end * 1000


events = []  # (ms, message)


def follow_events():
    async def run():
        async with websockets.connect(f"ws://127.0.0.1:{PORT}/api/events") as socket:
            async for text in socket:
                events.append((time.monotonic() * 1000, json.loads(text)))
    asyncio.run(run())


# --- The receivers -------------------------------------------------------------

pictures = []  # (ms when the script had it, bytes of the grey picture)
decoded = []  # (pts, ms) of each decoded picture, in order
read_at = {}  # pts -> ms when its packet was read off the connection
PTS = re.compile(r"pkt_pts:(-?\d+)")
FRAME_PTS = re.compile(r"frame_pts:(-?\d+)")


def receive(url):
    reader = subprocess.Popen(
        ["ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-debug_ts", "-loglevel", "info",
         "-rtsp_transport", "tcp", "-fflags", "nobuffer", "-flags", "low_delay", "-i", url,
         "-vf", f"scale={W}:{H}", "-pix_fmt", "gray", "-fps_mode", "passthrough", "-flush_packets", "1",
         "-f", "rawvideo", "-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def lines():
        for line in reader.stderr:
            at = time.monotonic() * 1000
            text = line.decode(errors="replace")
            # "demuxer+ffmpeg" carries the pts the decoder goes on with.
            if text.startswith("demuxer+ffmpeg -> ") and "type:video" in text:
                read_at.setdefault(int(PTS.search(text).group(1)), at)
            elif text.startswith("decoder -> ") and "type:video" in text:
                decoded.append((int(FRAME_PTS.search(text).group(1)), at))
    threading.Thread(target=lines, daemon=True).start()
    size = W * H
    while True:
        picture = reader.stdout.read(size)
        if len(picture) < size:
            return
        pictures.append((time.monotonic() * 1000, picture))


arrivals = {}  # RTP timestamp -> ms when the picture's last packet (the marker) came


def time_pictures(password, port=8554):
    """A second receiver of the RTSP server's own making, on the same socket
    interface as any player, that only notes when each picture's last RTP
    packet arrives. ffmpeg hands a picture on only once the next one begins
    (its H.264 parser finds a picture's end at the next one's start), so its
    own times are a picture late."""
    url = f"rtsp://127.0.0.1:{port}/live"
    connection = socket.create_connection(("127.0.0.1", port))
    connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    stream = connection.makefile("rb")
    sequence = [0]
    login = {}

    def ask(method, target, headers=""):
        sequence[0] += 1
        if login:
            md5 = lambda text: hashlib.md5(text.encode()).hexdigest()
            answer = md5(md5(f"verdanta:{login['realm']}:{password}") + ":" + login["nonce"] + ":" +
                         md5(f"{method}:{target}"))
            headers += (f'Authorization: Digest username="verdanta", realm="{login["realm"]}", '
                        f'nonce="{login["nonce"]}", uri="{target}", response="{answer}"\r\n')
        connection.sendall(f"{method} {target} RTSP/1.0\r\nCSeq: {sequence[0]}\r\n{headers}\r\n".encode())
        head = {}
        status = stream.readline().decode()
        while (line := stream.readline().decode().strip()):
            name, _, value = line.partition(":")
            head[name.strip().lower()] = value.strip()
        stream.read(int(head.get("content-length", 0)))
        return status, head

    status, head = ask("DESCRIBE", url)
    if " 401 " in status:
        login.update(re.findall(r'(\w+)="([^"]*)"', head["www-authenticate"]))
        status, head = ask("DESCRIBE", url)
    _, head = ask("SETUP", url + "/track0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n")
    session = head["session"].split(";")[0]
    ask("PLAY", url, f"Session: {session}\r\n")
    while True:
        frame = stream.read(4)
        if len(frame) < 4:
            return
        packet = stream.read(int.from_bytes(frame[2:4], "big"))
        if frame[0] == 0x24 and len(packet) >= 12 and packet[1] & 0x80:
            arrivals.setdefault(int.from_bytes(packet[4:8], "big"), time.monotonic() * 1000)


def rtp_offset():
    """The RTP timestamp less ffmpeg's pts, found as the difference that pairs
    the most pictures (their times are irregular, so only one fits)."""
    counts = {}
    stamps = sorted(arrivals)
    for pts, _ in decoded[:80]:
        for stamp in stamps[:400]:
            offset = (stamp - pts) % (1 << 32)
            counts[offset] = counts.get(offset, 0) + 1
    return max(counts, key=counts.get) if counts else None


def received():
    """The pictures with when their packets were read and when they were
    decoded (ffmpeg's own output holds each picture until the next one comes,
    which is no part of the stream's delay), and whether each is a repeat of
    the one before (hardly any pixel moved)."""
    out = []
    previous = None
    offset = rtp_offset()
    for index, (_, picture) in enumerate(pictures):
        pts, at = decoded[index] if index < len(decoded) else (None, None)
        sample = picture[::7]
        moved = sum(abs(p - q) for p, q in zip(sample, previous)) / len(sample) if previous else 99
        came = arrivals.get((pts + offset) % (1 << 32)) if pts is not None and offset is not None else None
        out.append({"at": at, "read": read_at.get(pts), "came": came, "picture": picture, "repeat": moved < 3})
        previous = sample
    return out


# --- The status, sampled -------------------------------------------------------

samples = []  # (engine delay, RTSP delay, engine frame rate) in ms and fps
stop_sampling = threading.Event()


def sample_status():
    while not stop_sampling.wait(0.25):
        status = call("GET", "/api/status")[1]
        rtsp = next((o for o in status.get("outputs", []) if o["name"] == "RTSP"), None)
        if rtsp and rtsp["sending"] and status.get("video"):
            samples.append((status["delayMs"], rtsp["delayMs"], status["frameRate"]))


# --- Finding a change in the pictures -------------------------------------------

def crop(picture, region):
    cx, cy, half_w, half_h = region
    return [picture[y * W + x] for y in range(max(0, cy - half_h), min(H, cy + half_h))
            for x in range(max(0, cx - half_w), min(W, cx + half_w))]


def first_change(seen, reference_ms, region, time_of, settle_ms):
    """Of the new pictures whose time (time_of) is after `reference_ms`, the
    first (1, 2, ...) that has clearly gone from the last one before towards
    how the region looks once the change has settled (the first new picture
    `settle_ms` after the reference): a fade's first step, a new score, the
    clock's first tick. Clearly: more than 0.1 of the way, and more than three
    times as far as the pictures before the reference went."""
    fresh = [s for s in seen if not s["repeat"] and time_of(s) is not None]
    before = [s for s in fresh if time_of(s) <= reference_ms]
    after = [s for s in fresh if time_of(s) > reference_ms]
    settled = next((s for s in after if time_of(s) > reference_ms + settle_ms), None)
    if len(before) < 4 or not after or settled is None:
        return None, None
    base, final = crop(before[-1]["picture"], region), crop(settled["picture"], region)
    change = [q - p for p, q in zip(base, final)]
    whole = sum(c * c for c in change)
    if whole < len(change):
        return None, None

    # The picture's change projected on the whole change: a fade's first step
    # shows as its share even over a moving pitch, whose grass hardly
    # resembles the pattern of the board's own change.
    def progress(s):
        return sum((q - p) * c for p, q, c in zip(base, crop(s["picture"], region), change)) / whole
    noise = max(abs(progress(s)) for s in before[-4:-1])
    for index, s in enumerate(after[:40]):
        if progress(s) > max(0.1, 3 * noise):
            return index + 1, round(time_of(s) - reference_ms, 1)
    return None, None


# --- Steps ------------------------------------------------------------------------

def wait_for_video():
    deadline = time.monotonic() + 90
    while True:
        try:
            status, answer, _, _ = call("GET", "/api/status")
            if status == 200 and answer.get("video"):
                return
        except OSError:
            pass
        if time.monotonic() > deadline:
            sys.exit("Verdanta's remote control did not answer with video within 90 s.")
        time.sleep(0.5)


def event_after(sent):
    return next((t for t, m in events if t >= sent and m["type"] == "change"), None)


def http_steps():
    steps = [("take the graphics off air", "POST", "/api/off-air", {}),
             ("put the graphics on air", "POST", "/api/on-air", {}),
             ("change the score", "PATCH", "/api/scoreboard", {"homeScoreChange": 1}),
             ("start the clock", "PATCH", "/api/scoreboard", {"clock": "start"})]
    done = []
    for name, method, path, body in steps:
        status, answer, sent, answered = call(method, path, body)
        assert status == 200, (name, status, answer)
        time.sleep(PAUSE)
        done.append({"step": name, "sent": sent, "answered": answered, "event": event_after(sent)})
    return done


def page_steps(wall_to_monotonic):
    modules = os.path.join(HERE, "..", "tests", "app", "browser", "node_modules")
    run = subprocess.run(["node", os.path.join(HERE, "remote_page_check.js"), str(PORT), str(int(PAUSE * 1000))],
                         env={**os.environ, "NODE_PATH": modules}, capture_output=True, text=True, timeout=120)
    lines = [line for line in run.stdout.splitlines() if line.startswith("[") or line.startswith("{")]
    result = json.loads(lines[-1]) if lines else {"failed": run.stdout + run.stderr}
    if isinstance(result, dict):
        sys.exit("The page in chromium failed: " + str(result.get("failed")))
    done = []
    for r in result:
        sent, answered, shown = (r[k] - wall_to_monotonic for k in ("sent", "answered", "shown"))
        done.append({"step": r["step"], "status": r["status"], "sent": sent, "answered": answered,
                     "shownOnPage": shown, "event": event_after(sent)})
    return done


def stopped_board_clock():
    call("PATCH", "/api/scoreboard", {"clock": "stop", "clockSet": "10:00"})


def round_trips(count=40):
    kinds = {"GET /api/status": ("GET", "/api/status", None),
             "GET /api/graphics": ("GET", "/api/graphics", None),
             "POST /api/on-air (no change)": ("POST", "/api/on-air", {}),
             "PATCH /api/scoreboard (no change)": ("PATCH", "/api/scoreboard", {"period": "1ST HALF"})}
    out = {}
    for name, (method, path, body) in kinds.items():
        trips = []
        for _ in range(count):
            _, _, start, end = call(method, path, body)
            trips.append(end - start)
            time.sleep(0.05)
        trips.sort()
        out[name] = {"medianMs": round(statistics.median(trips), 2),
                     "p95Ms": round(trips[int(0.95 * (len(trips) - 1))], 2), "count": count}
    return out


def board_part(board, step):
    """Where on the board a step shows: the board as a whole fades off and on
    air, the score and the clock change in their own places on the bar."""
    left, right = (0.05, 0.95)
    if "score" in step or "+" in step:
        left, right = (0.28, 0.5)
    elif "clock" in step:
        left, right = (0.8, 0.97)
    x0 = (board["screenX"] - board["screenWidth"] / 2) * W
    width = board["screenWidth"] * W
    return (int(x0 + width * (left + right) / 2), int(board["screenY"] * H), int(width * (right - left) / 2), 7)


def judge(done, seen, board, post_engine_ms, engine_delay_ms):
    """Each step's change in the pictures: counted in the engine's frames (a
    picture's arrival less the way from the engine to the network) and, as
    received, in pictures that arrived after the answer. The clock's first
    visible change is its first tick, a second after it started; the engine
    draws the clock as it stood when the camera's picture came, so the tick
    shows from the frames whose pictures came a second after the start, which
    finish the engine's delay later."""
    for d in done:
        region = board_part(board, d["step"])
        reference = d["answered"] + (1000 + engine_delay_ms if "clock" in d["step"] else 0)
        # Fades take 300 ms; the clock's next tick is a second after its first.
        settle = 400 if "clock" in d["step"] else 1200
        frames, ms = first_change(seen, reference, region,
                                  lambda s: s["came"] - post_engine_ms if s["came"] else None, settle)
        raw, raw_ms = first_change(seen, reference, region, lambda s: s["came"], settle)
        d.update({"roundTripMs": round(d["answered"] - d["sent"], 1),
                  "eventAfterSendMs": round(d["event"] - d["sent"], 1) if d["event"] else None,
                  "eventAfterAnswerMs": round(d["event"] - d["answered"], 1) if d["event"] else None,
                  "engineFramesUntilSeen": frames, "engineMsUntilSeen": ms,
                  "receivedPicturesUntilSeen": raw, "receivedMsUntilSeen": raw_ms})
        if "shownOnPage" in d:
            d["shownOnPageAfterAnswerMs"] = round(d["shownOnPage"] - d["answered"], 1)
        for key in ("sent", "answered", "event", "shownOnPage"):
            d.pop(key, None)


def main():
    wait_for_video()
    state = call("GET", "/api/graphics")[1]
    if not any(g["scoreboard"] for g in state):
        call("POST", "/api/graphics", {"add": "scoreboard"})
    stopped_board_clock()
    graphics = call("GET", "/api/graphics")[1]
    board = next(g for g in graphics if g["scoreboard"])

    password = secrets.token_hex(8)
    call("POST", "/api/outputs/rtsp/stop")  # a running server keeps the password it started with
    status, answer, _, _ = call("POST", "/api/outputs/rtsp/start", {"password": password})
    assert status == 200, answer
    for _ in range(100):
        rtsp = next(o for o in call("GET", "/api/status")[1]["outputs"] if o["name"] == "RTSP")
        if rtsp["status"].startswith("Ready for receivers") or rtsp["status"].startswith("Sending"):
            break
        time.sleep(0.2)
    threading.Thread(target=follow_events, daemon=True).start()
    threading.Thread(target=receive, args=(f"rtsp://verdanta:{password}@127.0.0.1:8554/live",), daemon=True).start()
    threading.Thread(target=time_pictures, args=(password,), daemon=True).start()
    threading.Thread(target=sample_status, daemon=True).start()
    time.sleep(6)
    if not pictures:
        sys.exit("The RTSP receiver got no picture.")

    http = http_steps()
    stopped_board_clock()
    time.sleep(PAUSE)
    wall_to_monotonic = time.time() * 1000 - time.monotonic() * 1000
    page = page_steps(wall_to_monotonic)
    drift = time.time() * 1000 - time.monotonic() * 1000 - wall_to_monotonic
    stopped_board_clock()
    trips = round_trips()
    stop_sampling.set()
    final = call("GET", "/api/status")[1]
    call("POST", "/api/outputs/rtsp/stop")

    if os.environ.get("VDT_REMOTE_SAVE"):
        with open(os.environ["VDT_REMOTE_SAVE"], "wb") as file:
            pickle.dump((pictures, decoded, read_at, arrivals, samples, http, page, board, trips, drift, final), file)
    report(http, page, board, trips, drift, final)


def report(http, page, board, trips, drift, final):
    seen = received()
    engine_delay = statistics.median(s[0] for s in samples)
    rtsp_delay = statistics.median(s[1] for s in samples)
    rate = statistics.median(s[2] for s in samples)
    post_engine = rtsp_delay - engine_delay
    judge(http, seen, board, post_engine, engine_delay)
    judge(page, seen, board, post_engine, engine_delay)

    def median_of(values):
        values = [v for v in values if v is not None]
        return round(statistics.median(values), 1) if values else None
    timed = [s for s in seen[10:] if s["came"] and s["read"] and s["at"]]
    summary = {"http": http, "page": page, "roundTrips": trips,
              "engineFps": round(rate, 1), "engineDelayMs": round(engine_delay, 1),
              "rtspDelayMs": round(rtsp_delay, 1), "engineToNetworkMs": round(post_engine, 1),
              "picturesTimedByRtp": len(timed),
              "ffmpegReadAfterArrivalMedianMs": median_of(s["read"] - s["came"] for s in timed),
              "ffmpegDecodedAfterArrivalMedianMs": median_of(s["at"] - s["came"] for s in timed),
              "picturesReceived": len(seen), "repeatsReceived": sum(s["repeat"] for s in seen),
              "wallClockDriftMs": round(drift, 2), "trackingAtEnd": final.get("tracking")}
    for name, steps in (("HTTP", http), ("page", page)):
        for d in steps:
            print(f"{name:4} {d['step']:28} trip {d['roundTripMs']:6.1f} ms  event {d['eventAfterSendMs']} ms after "
                  f"sending  engine frames {d['engineFramesUntilSeen']} ({d['engineMsUntilSeen']} ms)  received "
                  f"pictures {d['receivedPicturesUntilSeen']} ({d['receivedMsUntilSeen']} ms)"
                  + (f"  on the page {d['shownOnPageAfterAnswerMs']} ms after the answer" if "page" == name else ""))
    print(json.dumps(summary))


if os.environ.get("VDT_REMOTE_LOAD"):  # the report again from a saved run
    with open(os.environ["VDT_REMOTE_LOAD"], "rb") as saved:
        pictures, decoded, read_at, arrivals, samples, *rest = pickle.load(saved)
    report(*rest)
else:
    main()
