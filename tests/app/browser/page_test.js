// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Drives the remote control's page in Debian's chromium, headless: presses
// "+" for the home team, takes the graphics off and on air and starts the
// clock, each time waiting for the page to show the answer; then waits for the
// page to follow a change made in the window (the sample logo hidden).
// Prints "clicked", then "followed".
const { openPhonePage } = require("./phone_page.js");

const port = process.argv[2];
const timeout = 30000;

(async () => {
  const { browser, page } = await openPhonePage();
  try {
    await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load", timeout });
    await page.waitForFunction(() => document.getElementById("homePlus").disabled === false, { timeout });
    await page.click("#homePlus");
    await page.waitForFunction(() => document.getElementById("homeScore").textContent === "1", { timeout });
    const text = (id, wanted) =>
      page.waitForFunction((id, wanted) => document.getElementById(id).textContent === wanted, { timeout }, id, wanted);
    await page.click("#air");
    await text("air", "GRAPHIC OFF");
    await page.click("#air");
    await text("air", "GRAPHIC ON");
    await page.click("#clockButton");
    await text("clockButton", "Stop the clock");
    console.log("clicked");
    await page.waitForFunction(() => {
      for (const item of document.querySelectorAll("#graphics li"))
        if (item.textContent === "Sample logo") return !item.querySelector("input").checked;
      return false;
    }, { timeout });
    console.log("followed");
  } finally {
    await browser.close();
  }
})().catch((error) => {
  console.log("failed: " + error.message);
  process.exit(1);
});
