// The second operator's page: the score and the clock, the on-air button,
// the graphics shown or hidden and the status line, kept live through the
// WebSocket. Plain HTML, CSS and JavaScript; nothing is fetched from elsewhere.
#include "remote/remote_server.h"

namespace vdt {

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
li input { width: 28px; min-height: 28px; }
#status { color: #969eaa; font-size: 14px; margin-top: 18px; }
#error { color: #f0b040; min-height: 1.2em; }
#login { display: none; }
</style>
</head>
<body>
<main>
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
<div id="error"></div>
<div id="status">Connecting</div>
</main>
<script>
"use strict";
let state = null;
const $ = (id) => document.getElementById(id);

async function call(method, path, body) {
  const response = await fetch(path, { method, headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body || {}), credentials: "same-origin" });
  const answer = await response.json().catch(() => ({}));
  if (response.status === 401) showLogin(true);
  $("error").textContent = response.ok ? "" : (answer.error || "The request failed.");
  return response.ok;
}

function showLogin(on) {
  $("login").style.display = on ? "block" : "none";
  $("board").style.display = on ? "none" : "block";
}

function board() { return state && state.scoreboard; }
function boardCall(change) { return call("PATCH", "/api/scoreboard", change); }

$("air").onclick = () => call("POST", state && state.onAir ? "/api/off-air" : "/api/on-air");
$("homePlus").onclick = () => boardCall({ homeScoreChange: 1 });
$("homeMinus").onclick = () => boardCall({ homeScoreChange: -1 });
$("awayPlus").onclick = () => boardCall({ awayScoreChange: 1 });
$("awayMinus").onclick = () => boardCall({ awayScoreChange: -1 });
$("clockButton").onclick = () => boardCall({ clock: board() && board().clock.running ? "stop" : "start" });
$("clockSet").onclick = () => boardCall({ clockSet: $("clockEntry").value }).then((ok) => { if (ok) $("clockEntry").value = ""; });
$("enter").onclick = async () => {
  if (await call("POST", "/api/login", { key: $("key").value })) { $("key").value = ""; showLogin(false); connect(); }
};

function showState() {
  $("air").textContent = state.onAir ? "GRAPHIC ON" : "GRAPHIC OFF";
  $("air").className = state.onAir ? "on" : "";
  const b = board();
  $("noboard").style.display = b ? "none" : "block";
  for (const id of ["homeMinus", "homePlus", "awayMinus", "awayPlus", "clockButton", "clockSet"]) $(id).disabled = !b;
  if (b) {
    for (const side of ["home", "away"]) {
      $(side + "Name").textContent = b[side + "Name"];
      $(side + "Name").style.borderLeftColor = b[side + "Colour"];
      $(side + "Score").textContent = b[side + "Score"];
    }
    $("clock").textContent = b.clock.text;
    $("clockButton").textContent = b.clock.running ? "Stop the clock" : "Start the clock";
  }
  const list = $("graphics");
  list.textContent = "";
  for (const g of state.graphics.slice().reverse()) {
    const item = document.createElement("li");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = g.shown;
    box.onchange = () => call("PATCH", "/api/graphics/" + g.index, { shown: box.checked });
    const name = document.createElement("span");
    name.textContent = g.name;
    item.append(box, name);
    list.append(item);
  }
}

function showStatus(s) {
  const outputs = s.outputs.filter((o) => o.running).map((o) => o.name + " " + o.status).join(", ");
  $("status").textContent = "Input: " + (s.input || "none") + " · Speed " + s.speed + " · Delay " + s.delay +
    " · Tracking " + s.tracking + " · On air: " + (s.onAir ? "yes" : "no") + " · Output " + (outputs || "off");
  if (s.clock && board()) $("clock").textContent = s.clock;
}

let socket = null;
function connect() {
  if (socket) socket.close();
  const address = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/api/events";
  socket = new WebSocket(address);
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    if (message.type === "change") { state = message.state; showState(); }
    else if (message.type === "status") showStatus(message.status);
  };
  socket.onclose = () => {
    $("status").textContent = "Not connected to Verdanta. Trying again.";
    fetch("/api/status", { credentials: "same-origin" }).then((r) => {
      if (r.status === 401) showLogin(true); else setTimeout(connect, 1000);
    }).catch(() => setTimeout(connect, 1000));
  };
}
connect();
</script>
</body>
</html>
)PAGE";

} // namespace vdt
