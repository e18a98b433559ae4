// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Drives a running program's remote control page in Debian's chromium,
// headless: takes the graphics off and on air, presses "+" for the home team
// and starts the clock, waiting `pause` ms between the steps. Prints one JSON
// line: for each step, when the page sent its request, had the answer and
// showed the change, in ms of the wall clock (performance.timeOrigin based).
//
//     node scripts/remote_page_check.js 8750 3000   (puppeteer-core from tests/app/browser)
const { openPhonePage } = require("../tests/app/browser/phone_page.js");

const port = process.argv[2] || "8750";
const pause = Number(process.argv[3] || 3000);
const timeout = 30000;

(async () => {
  const { browser, page } = await openPhonePage();
  try {
    // Every call the page makes, with when it left and when its answer came.
    await page.evaluateOnNewDocument(() => {
      const now = () => performance.timeOrigin + performance.now();
      const original = window.fetch;
      window.calls = [];
      window.fetch = async (path, options) => {
        const sent = now();
        const response = await original(path, options);
        window.calls.push({ path, method: (options && options.method) || "GET", sent, answered: now(), status: response.status });
        return response;
      };
    });
    await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load", timeout });
    await page.waitForFunction(() => document.getElementById("homePlus").disabled === false, { timeout });
    const score = await page.$eval("#homeScore", (e) => Number(e.textContent));
    const steps = [
      ["take the graphics off air", "#air", "air", "GRAPHIC OFF"],
      ["put the graphics on air", "#air", "air", "GRAPHIC ON"],
      ["press + for the home team", "#homePlus", "homeScore", String(score + 1)],
      ["start the clock", "#clockButton", "clockButton", "Stop the clock"],
    ];
    const results = [];
    for (const [name, button, id, wanted] of steps) {
      const before = await page.evaluate(() => window.calls.length);
      await page.click(button);
      // The predicate runs as the page changes and answers with that moment.
      const seen = await page.waitForFunction(
        (id, wanted) => document.getElementById(id).textContent === wanted && performance.timeOrigin + performance.now(),
        { timeout, polling: "mutation" }, id, wanted);
      const shown = await seen.jsonValue();
      const call = await page.evaluate((before) => window.calls.slice(before).find((c) => c.method !== "GET"), before);
      results.push({ step: name, ...call, shown });
      await new Promise((resolve) => setTimeout(resolve, pause));
    }
    console.log(JSON.stringify(results));
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.log(JSON.stringify({ failed: error.message }));
  process.exit(1);
});
