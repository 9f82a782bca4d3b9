// SPDX-License-Identifier: MIT
// The README's picture of the page: one scene traced to the window in
// headless chromium, saved as a small JPEG.
//
// Usage: node tests/web/screenshot.js out/web docs/web-page.jpg
'use strict';
const path = require('node:path');
const { withBrowser, waitForState } = require('./browser');
const { runMain } = require('./cases');

const [webDir, output] = process.argv.slice(2).map((p) => path.resolve(p));

async function main() {
    await withBrowser(webDir, async (browser, url) => {
        const page = await browser.newPage();
        await page.setViewport({ width: 640, height: 360, deviceScaleFactor: 1 });
        await page.goto(`${url}?seed=1766400000&spheres=60`);
        const status = await waitForState(page, ['done', 'error']);
        if (status.state !== 'done') throw new Error(status.error);
        await page.screenshot({ path: output, type: 'jpeg', quality: 85 });
    });
}

runMain(main);
