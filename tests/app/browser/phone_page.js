// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Debian's chromium, headless, with one page of a phone's size: what the
// browser test and scripts/remote_page_check.js both drive.
const puppeteer = require("puppeteer-core");

async function openPhonePage() {
  const browser = await puppeteer.launch({
    executablePath: process.env.VDT_CHROMIUM || "/usr/bin/chromium",
    headless: "new",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844 });
  return { browser, page };
}

module.exports = { openPhonePage };
