// SPDX-License-Identifier: MIT
// The page as a visitor sees it: out/web served by python3's static file
// server on the loopback address, opened in Debian's chromium, headless,
// through puppeteer-core. Shared by the tests, the benchmark and the
// screenshot.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const assert = require('node:assert');
const { PNG } = require('pngjs');
const puppeteer = require('puppeteer-core');
const { firstDifference } = require('./reference');

const Chromium = process.env.GLINTOR_CHROMIUM || '/usr/bin/chromium';

// Serves `dir` on a free port of 127.0.0.1; resolves to { url, close }.
function startServer(dir) {
    return new Promise((resolve, reject) => {
        const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1',
            '--directory', dir], { stdio: ['ignore', 'pipe', 'ignore'] });
        let output = '';
        const timer = setTimeout(() => {
            server.kill();
            reject(new Error('the static server did not start'));
        }, 30000);
        server.on('error', reject);
        server.stdout.on('data', (chunk) => {
            output += chunk;
            const match = /port (\d+)/.exec(output);
            if (!match) return;
            clearTimeout(timer);
            server.stdout.removeAllListeners('data');
            server.stdout.resume();
            resolve({ url: `http://127.0.0.1:${match[1]}/`, close: () => server.kill() });
        });
    });
}

// Resolves to { browser, close }, with a user-data directory of its own
// that close() removes.
async function launchBrowser() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'glintor-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
        '--disable-background-networking', '--disable-component-update', '--disable-sync',
        `--user-data-dir=${profile}`];
    // Chromium refuses to run as root inside its sandbox.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const browser = await puppeteer.launch({
        executablePath: Chromium, headless: true, args, protocolTimeout: 600000,
    });
    return {
        browser,
        close: async () => {
            await browser.close().catch(() => {});
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

// Waits until the page's state (window.glintor.state) is one of `states`.
async function waitForState(page, states, timeoutMs = 120000) {
    await page.waitForFunction((wanted) => window.glintor && wanted.includes(window.glintor.state),
        { timeout: timeoutMs, polling: 20 }, states);
    return page.evaluate(() => window.glintor);
}

async function canvasRgba(page) {
    const url = await page.evaluate(() => document.getElementById('frame').toDataURL('image/png'));
    const png = PNG.sync.read(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    return { width: png.width, height: png.height, rgba: png.data };
}

// The canvas holds the reference frame `want` (reference.js) of `c`'s size,
// pixel for pixel, and the banner its final text.
async function assertShowsFrame(page, want, c) {
    const shown = await canvasRgba(page);
    assert.deepStrictEqual([shown.width, shown.height], [c.width, c.height]);
    const difference = firstDifference(shown.rgba, want.rgb, c.width, c.height);
    assert.ok(difference === null, `pixel differs: ${JSON.stringify(difference)}`);
    assert.strictEqual(await page.$eval('#banner', (element) => element.textContent), want.banner);
}

// Runs use(browser, url) with `webDir` served at url and chromium open, and
// closes both however it ends.
async function withBrowser(webDir, use) {
    const server = await startServer(webDir);
    try {
        const chromium = await launchBrowser();
        try {
            return await use(chromium.browser, server.url);
        } finally {
            await chromium.close();
        }
    } finally {
        server.close();
    }
}

module.exports = { withBrowser, startServer, waitForState, assertShowsFrame };
