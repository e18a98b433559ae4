# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026-2027 The Verdanta developers
"""Follows the remote control's events: prints "hidden" once a change says the
first graphic is hidden, then "status N" for the status messages seen."""
import asyncio
import json
import sys
import time

import websockets


async def follow(port):
    async with websockets.connect(f"ws://127.0.0.1:{port}/api/events") as events:
        print("connected", flush=True)
        statuses = 0
        hidden = False
        deadline = time.monotonic() + 40
        while time.monotonic() < deadline:
            message = json.loads(await asyncio.wait_for(events.recv(), 40))
            if message["type"] == "status":
                statuses += 1
            elif message["type"] == "change" and not message["state"]["graphics"][0]["shown"]:
                hidden = True
                print("hidden", flush=True)
            if hidden and statuses >= 2:
                break
        print(f"status {statuses}", flush=True)


asyncio.run(follow(int(sys.argv[1])))
