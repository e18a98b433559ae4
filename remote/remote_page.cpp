// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The second operator's page: the score and the clock, the on-air button,
// the graphics shown or hidden and the status line, kept live through the
// WebSocket. Plain HTML, CSS and JavaScript; nothing is fetched from elsewhere.
#include "remote/remote_server.h"

namespace vdt {

// The raw string's delimiter lets the page hold quotes, backslashes and parentheses as they are;
// the text ends at the closing parenthesis followed by PAGE and a quote. Nothing is filled in on
// the C++ side: the script writes the live values after loading. It writes names and messages
// through textContent, so a name with a "<" in it shows as typed and does not become markup. The
// ids homeName, homeScore, awayName and awayScore are built from the side and match the fields of
// the scoreboard state, so an id and its field have to be renamed together.
const char* const remotePage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Verdanta remote</title>
<style>
:root { color-scheme: dark; }
body { margin: 0; background: #181b1f; color: #ebeef2; font: 16px system-ui, sans-serif; }
main { max-width: 480px; margin: 0 auto; padding: 12px; }
h2 { font-size: 14px; color: #969eaa; text-transform: uppercase; margin: 18px 0 8px; }
button { font: inherit; color: #ebeef2; background: #343a42; border: 0; border-radius: 10px; min-height: 48px; }
button:active { background: #2c3239; }
button:disabled { opacity: 0.4; }
.team { display: grid; grid-template-columns: 1fr 64px 72px 64px; gap: 8px; align-items: center; margin: 8px 0; }
.team .name { font-weight: 600; border-left: 8px solid #888; padding-left: 8px; overflow: hidden; }
.team .score { font-size: 40px; font-weight: 700; text-align: center; }
.team button { font-size: 28px; font-weight: 700; }
#clock { font-size: 48px; font-weight: 700; text-align: center; font-variant-numeric: tabular-nums; }
.row { display: flex; gap: 8px; }
.row > * { flex: 1; }
input { font: inherit; background: #242a30; color: #ebeef2; border: 1px solid #424952; border-radius: 8px;
  min-height: 44px; padding: 0 10px; box-sizing: border-box; width: 100%; }
#air { width: 100%; font-size: 20px; font-weight: 700; min-height: 64px; }
#air.on { background: #e84848; }
ul { list-style: none; padding: 0; margin: 0; }
li { display: flex; align-items: center; gap: 10px; padding: 8px 0; border-bottom: 1px solid #242a30; }
li label { display: flex; align-items: center; gap: 10px; flex: 1; min-height: 44px; }
li input { width: 28px; min-height: 28px; }
#status { color: #969eaa; font-size: 14px; margin-top: 18px; }
#status.old { text-decoration: line-through; }
#error { color: #f0b040; min-height: 1.2em; }
#lost { display: none; position: sticky; top: 0; z-index: 1; background: #b02828; color: #fff; font-weight: 600;
  padding: 12px; border-radius: 10px; margin-bottom: 12px; }
#login { display: none; }
</style>
</head>
<body>
<main>
<div id="lost" role="alert"></div>
<section id="login">
<h2>Access key</h2>
<p>Type the access key that the Output panel of Verdanta shows.</p>
<div class="row"><input id="key" type="password" autocomplete="off"><button id="enter">Log in</button></div>
</section>
<section id="board">
<button id="air">GRAPHIC OFF</button>
<h2>Score</h2>
<div id="noboard">There is no scoreboard. Add one in the Graphics panel.</div>
<div class="team"><div class="name" id="homeName">HOME</div><button id="homeMinus">-</button>
<div class="score" id="homeScore">0</div><button id="homePlus">+</button></div>
<div class="team"><div class="name" id="awayName">AWAY</div><button id="awayMinus">-</button>
<div class="score" id="awayScore">0</div><button id="awayPlus">+</button></div>
<h2>Match clock</h2>
<div id="clock">00:00</div>
<div class="row"><button id="clockButton">Start the clock</button></div>
<div class="row" style="margin-top:8px"><input id="clockEntry" placeholder="45:00"><button id="clockSet">Set the clock to this</button></div>
<h2>Graphics</h2>
<ul id="graphics"></ul>
</section>
<div id="error" role="alert"></div>
<div id="status"></div>
</main>
<script>
"use strict";
let state = null;
const $ = (id) => document.getElementById(id);

// A request that gets no answer in this time is reported: the operator must
// not believe that a take happened when Verdanta may be stuck.
const answerWaitMs = 5000;
// The status comes once a second; this long without any news means that
// Verdanta stopped or is stuck, though the socket may still look open. A
// status sent again unchanged in its "madeMs" is no news: the server's
// threads go on while the program's own may be stuck.
const silenceMs = 3000;

async function call(method, path, body, what) {
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), answerWaitMs);
  try {
    const response = await fetch(path, { method, headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body || {}), credentials: "same-origin", signal: stop.signal });
    const answer = await response.json().catch(() => ({}));
    if (response.status === 401) showLogin(true);
    showError(response.ok ? "" : (what ? what + ": " : "") + (answer.error || "The request failed."));
    return response.ok;
  } catch (error) {
    showError((what ? what + ": " : "") + (stop.signal.aborted
      ? "Verdanta did not answer within " + answerWaitMs / 1000 + " seconds, so it may not have been done."
      : "The request did not reach Verdanta, so it was not done."));
    return false;
  } finally {
    clearTimeout(timer);
  }
}

function showError(text) { $("error").textContent = text; }

function showLogin(on) {
  $("login").style.display = on ? "block" : "none";
  $("board").style.display = on ? "none" : "block";
  $("lost").style.display = on || live ? "none" : "block"; // the key is what is missing
}

function board() { return state && state.scoreboard; }
function boardCall(change, what) { return call("PATCH", "/api/scoreboard", change, what); }

$("air").onclick = () => state && state.onAir
  ? call("POST", "/api/off-air", {}, "Taking the graphics off air failed")
  : call("POST", "/api/on-air", {}, "Putting the graphics on air failed");
$("homePlus").onclick = () => boardCall({ homeScoreChange: 1 }, "Adding a goal for the home team failed");
$("homeMinus").onclick = () => boardCall({ homeScoreChange: -1 }, "Taking a goal from the home team failed");
$("awayPlus").onclick = () => boardCall({ awayScoreChange: 1 }, "Adding a goal for the away team failed");
$("awayMinus").onclick = () => boardCall({ awayScoreChange: -1 }, "Taking a goal from the away team failed");
$("clockButton").onclick = () => board() && board().clock.running
  ? boardCall({ clock: "stop" }, "Stopping the clock failed")
  : boardCall({ clock: "start" }, "Starting the clock failed");
$("clockSet").onclick = () => boardCall({ clockSet: $("clockEntry").value }, "Setting the clock failed")
  .then((ok) => { if (ok) $("clockEntry").value = ""; });
$("enter").onclick = async () => {
  if (await call("POST", "/api/login", { key: $("key").value })) { $("key").value = ""; showLogin(false); connect(); }
};

// Whether news from Verdanta is coming; while it is not, every control is off
// and the banner says why, since what the page shows may be out of date.
let live = false;
let lastNews = 0;
let lastMade = null;

function setLive(on, why) {
  live = on;
  $("lost").textContent = on ? "" : why;
  $("lost").style.display = on || $("login").style.display === "block" ? "none" : "block";
  $("status").className = on ? "" : "old";
  enableControls();
}

function enableControls() {
  const b = live && board();
  $("air").disabled = !live || !state;
  for (const id of ["homeMinus", "homePlus", "awayMinus", "awayPlus", "clockButton", "clockSet", "clockEntry"])
    $(id).disabled = !b;
  for (const box of $("graphics").querySelectorAll("input")) box.disabled = !live;
}

function heard() {
  lastNews = Date.now();
  if (!live) setLive(true, "");
}

setInterval(() => {
  if (live && Date.now() - lastNews > silenceMs)
    setLive(false, "No news from Verdanta for " + silenceMs / 1000 + " seconds: it may have stopped or be stuck. " +
      "What this page shows may be out of date, and its buttons are off until Verdanta answers again.");
}, 250);

// One row per graphic, kept from one state to the next and changed in place,
// so that the keyboard's focus stays on the checkbox it was on.
function graphicRow(g) {
  const item = document.createElement("li");
  const label = document.createElement("label");
  const box = document.createElement("input");
  box.type = "checkbox";
  const name = document.createElement("span");
  label.append(box, name);
  item.append(label);
  box.onchange = async () => {
    const index = Number(item.dataset.index);
    const wanted = box.checked;
    const what = (wanted ? "Showing " : "Hiding ") + name.textContent + " failed";
    if (!(await call("PATCH", "/api/graphics/" + index, { shown: wanted }, what))) {
      const now = state && state.graphics.find((x) => x.index === index);
      if (now) box.checked = now.shown;
    }
  };
  return item;
}

function showGraphics() {
  const list = $("graphics");
  const graphics = state.graphics.slice().reverse();
  graphics.forEach((g, at) => {
    let item = list.children[at];
    if (!item) {
      item = graphicRow(g);
      list.append(item);
    }
    item.dataset.index = g.index;
    const box = item.querySelector("input");
    if (box.checked !== g.shown) box.checked = g.shown;
    const name = item.querySelector("span");
    if (name.textContent !== g.name) name.textContent = g.name;
  });
  while (list.children.length > graphics.length) list.lastElementChild.remove();
}

function showState() {
  $("air").textContent = state.onAir ? "GRAPHIC ON" : "GRAPHIC OFF";
  $("air").className = state.onAir ? "on" : "";
  const b = board();
  $("noboard").style.display = b ? "none" : "block";
  if (b) {
    for (const side of ["home", "away"]) {
      $(side + "Name").textContent = b[side + "Name"];
      $(side + "Name").style.borderLeftColor = b[side + "Colour"];
      $(side + "Score").textContent = b[side + "Score"];
    }
    $("clock").textContent = b.clock.text;
    $("clockButton").textContent = b.clock.running ? "Stop the clock" : "Start the clock";
  }
  showGraphics();
  enableControls();
}

function showStatus(s) {
  const outputs = s.outputs.filter((o) => o.running).map((o) => o.name + " " + o.status).join(", ");
  $("status").textContent = "Input: " + (s.input || "none") + " · Speed " + s.speed + " · Delay " + s.delay +
    " · Tracking " + s.tracking + " · On air: " + (s.onAir ? "yes" : "no") + " · Output " + (outputs || "off");
  if (s.clock && board()) $("clock").textContent = s.clock;
}

let socket = null;
function connect() {
  if (socket) {
    socket.onclose = null;
    socket.close();
  }
  const address = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/api/events";
  socket = new WebSocket(address);
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.type === "change") {
      state = message.state;
      showState();
      heard();
    } else if (message.type === "status") {
      showStatus(message.status);
      if (message.status.madeMs !== lastMade) heard();
      lastMade = message.status.madeMs;
    }
  };
  socket.onclose = () => {
    setLive(false, "The connection to Verdanta closed: it may have stopped. " +
      "What this page shows may be out of date, and its buttons are off until the page is connected again.");
    const stop = new AbortController();
    const timer = setTimeout(() => stop.abort(), answerWaitMs);
    fetch("/api/status", { credentials: "same-origin", signal: stop.signal }).then((r) => {
      if (r.status === 401) showLogin(true); else setTimeout(connect, 1000);
    }).catch(() => setTimeout(connect, 1000)).finally(() => clearTimeout(timer));
  };
}
setLive(false, "Connecting to Verdanta.");
connect();
</script>
</body>
</html>
)PAGE";

} // namespace vdt
