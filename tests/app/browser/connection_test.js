// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The remote control's page when Verdanta stops answering, in Debian's
// chromium, headless. The page reaches the program through a proxy of our own
// on loopback that can close every connection (the program ended), hold every
// byte (the program stopped or stuck, its sockets still open) or break the
// requests but not the WebSocket. Each case of the table breaks the way in one
// of these ways or none, acts on the page, checks what the page shows, mends
// the way and checks that the page comes back. One case asks the test's own
// thread, which is the program's operator thread, to stop for a while.
// Prints "case NAME: ok" or "case NAME: failed: why", then "passed" or exits 1.
const net = require("net");
const { openPhonePage } = require("./phone_page.js");

const target = Number(process.argv[2]);
const timeout = 20000;

// "pass" forwards, "closed" ends every connection and each new one at once,
// "held" forwards nothing in either way until mended, "failing" ends every
// connection but the WebSocket's.
function startProxy() {
  const pairs = new Set();
  let mode = "pass";
  const end = (pair) => {
    pair.client.destroy();
    pair.upstream.destroy();
    pairs.delete(pair);
  };
  const relay = (pair, from, to, held) => {
    from.on("data", (data) => {
      if (pair.websocket === null && from === pair.client)
        pair.websocket = data.toString("latin1").startsWith("GET /api/events");
      if (mode === "failing" && !pair.websocket) return end(pair);
      if (mode === "held") return held.push(data);
      to.write(data);
    });
    // Bytes already sent reach a stopped program once it goes on, though
    // the browser gave up waiting and closed its side.
    const closed = () => {
      if (mode === "held" && from === pair.client && pair.up.length) pair.closing = true;
      else end(pair);
    };
    from.on("close", closed);
    from.on("error", closed);
  };
  const server = net.createServer((client) => {
    if (mode === "closed") return client.destroy();
    const pair = { client, upstream: net.connect(target, "127.0.0.1"), websocket: null, up: [], down: [],
      closing: false };
    pairs.add(pair);
    relay(pair, client, pair.upstream, pair.up);
    relay(pair, pair.upstream, client, pair.down);
  });
  return {
    listen: () => new Promise((done) => server.listen(0, "127.0.0.1", () => done(server.address().port))),
    set(wanted) {
      mode = wanted;
      for (const pair of [...pairs])
        if (mode === "closed" || (mode === "failing" && !pair.websocket)) end(pair);
      if (mode === "pass")
        for (const pair of pairs) {
          for (const data of pair.up.splice(0)) pair.upstream.write(data);
          if (pair.closing) {
            pair.upstream.end();
            continue;
          }
          for (const data of pair.down.splice(0)) pair.client.write(data);
        }
    },
    close: () => {
      for (const pair of [...pairs]) end(pair);
      server.close();
    },
  };
}

(async () => {
  const proxy = startProxy();
  const port = await proxy.listen();
  const { browser, page } = await openPhonePage();
  let failed = false;
  try {
    await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load", timeout });
    const until = (test, ...values) => page.waitForFunction(test, { timeout }, ...values);
    const live = () =>
      until(() => getComputedStyle(document.getElementById("lost")).display === "none" &&
        !document.getElementById("air").disabled && !document.getElementById("homePlus").disabled &&
        document.querySelectorAll("#graphics input:disabled").length === 0 &&
        document.querySelectorAll("#graphics input").length > 0);
    const lost = (says) =>
      until((says) => {
        const banner = document.getElementById("lost");
        const controls = [...document.querySelectorAll("#board button, #board input")];
        return getComputedStyle(banner).display !== "none" && banner.textContent.includes(says) &&
          controls.length > 0 && controls.every((c) => c.disabled);
      }, says);
    const error = (says) =>
      until((says) => document.getElementById("error").textContent.includes(says), says);
    const text = (id) => page.$eval(id, (e) => e.textContent);
    const logoBox = () => page.evaluateHandle(() => {
      for (const label of document.querySelectorAll("#graphics label"))
        if (label.textContent === "Sample logo") return label.querySelector("input");
      return null;
    });
    const logoShown = (shown) =>
      until((shown) => [...document.querySelectorAll("#graphics label")].some(
        (l) => l.textContent === "Sample logo" && l.querySelector("input").checked === shown), shown);
    // The program's answers to the page, as the browser received them.
    const cdp = await page.target().createCDPSession();
    await cdp.send("Network.enable");
    let changes = 0;
    cdp.on("Network.webSocketFrameReceived", (event) => {
      if (event.response.payloadData.includes('"type":"change"')) changes++;
    });

    const cases = [
      {
        name: "the socket closes",
        way: "closed",
        check: () => lost("connection to Verdanta closed"),
      },
      {
        name: "no status for 3 s",
        way: "held",
        check: async () => {
          const since = Date.now();
          await lost("No news from Verdanta for 3 seconds");
          if (Date.now() - since < 2000) throw new Error("the banner came before 3 s of silence");
        },
      },
      {
        name: "the program's own thread is stuck",
        way: "pass",
        check: async () => {
          console.log("stop the operator's thread"); // the test's own thread sleeps, the server's go on
          await lost("No news from Verdanta for 3 seconds");
        },
      },
      {
        name: "a request does not reach Verdanta",
        way: "failing",
        check: async () => {
          const before = await text("#homeScore");
          await page.click("#homePlus");
          await error("Adding a goal for the home team failed: The request did not reach Verdanta");
          if ((await text("#homeScore")) !== before) throw new Error("the score changed");
        },
      },
      {
        name: "a request gets no answer",
        way: "held",
        check: async () => {
          await page.click("#air");
          await error("Taking the graphics off air failed: Verdanta did not answer within 5 seconds");
          if ((await text("#air")) !== "GRAPHIC ON") throw new Error("the button changed without an answer");
        },
        // The held request reaches the program once it answers again.
        mended: () => until(() => document.getElementById("air").textContent === "GRAPHIC OFF"),
      },
      {
        name: "a failed graphic's checkbox goes back",
        way: "failing",
        check: async () => {
          await (await logoBox()).click();
          await error("Hiding Sample logo failed: The request did not reach Verdanta");
          await logoShown(true);
        },
      },
      {
        name: "Verdanta refuses a request",
        way: "pass",
        check: async () => {
          await page.type("#clockEntry", "soon");
          await page.click("#clockSet");
          await error("Setting the clock failed: \"clockSet\" must be a clock time such as 45:00.");
        },
      },
      {
        name: "Space on a graphic's checkbox keeps the focus",
        way: "pass",
        check: async () => {
          for (const shown of [false, true]) {
            await (await logoBox()).focus();
            const before = changes;
            await page.keyboard.press("Space");
            await logoShown(shown);
            for (const end = Date.now() + timeout; changes === before && Date.now() < end;)
              await new Promise((done) => setTimeout(done, 20));
            if (changes === before) throw new Error("no change came back from Verdanta");
            // Let the page handle every message that came.
            await page.evaluate(() => new Promise((done) => setTimeout(done, 300)));
            const focused = await page.evaluate(() => document.activeElement.closest("label")?.textContent ?? "");
            if (focused !== "Sample logo") throw new Error(`the focus went to "${focused}"`);
          }
        },
      },
      {
        name: "a graphic's name is its checkbox's label",
        way: "pass",
        check: async () => {
          const names = await page.$$eval("#graphics input", (boxes) => boxes.map((b) => b.labels[0]?.textContent));
          if (!names.includes("Sample logo")) throw new Error(`the labels are ${JSON.stringify(names)}`);
          const name = await page.evaluateHandle(() =>
            [...document.querySelectorAll("#graphics span")].find((s) => s.textContent === "Sample logo"));
          await name.click();
          await logoShown(false);
          await name.click();
          await logoShown(true);
        },
      },
    ];

    await live();
    for (const c of cases) {
      try {
        await page.$eval("#error", (e) => (e.textContent = ""));
        proxy.set(c.way);
        await c.check();
        proxy.set("pass");
        if (c.mended) await c.mended();
        await live();
        console.log(`case ${c.name}: ok`);
      } catch (e) {
        failed = true;
        console.log(`case ${c.name}: failed: ${e.message.split("\n")[0]}`);
        proxy.set("pass");
        await live().catch(() => {});
      }
    }
    // The program is left as the page found it.
    if ((await text("#air")) === "GRAPHIC OFF") {
      await page.click("#air");
      await until(() => document.getElementById("air").textContent === "GRAPHIC ON");
    }
  } finally {
    await browser.close();
    proxy.close();
  }
  if (failed) process.exit(1);
  console.log("passed");
})().catch((error) => {
  console.log("failed: " + error.message);
  process.exit(1);
});
