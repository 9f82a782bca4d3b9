// SPDX-License-Identifier: MIT
// The page in headless chromium, served from the loopback address:
//   - with seed and size set, the canvas holds glintor-render's pixels, the
//     rows appear from the top while it traces, and the banner after each
//     row shows the count one thread shows after that row, the final one
//     glintor-render's;
//   - without size, frames are traced at the window's device-pixel size and
//     a resize starts the next scene at the new size;
//   - F and a click enter full screen, Esc leaves it;
//   - a bad parameter shows its message and traces nothing;
//   - installed, offline, updated and opened from a file (offline_cases.js).
//
// Usage: node page_test.js <out/web> <glintor-render>
'use strict';
const assert = require('node:assert');
const path = require('node:path');
const { renderReference, bannerFor, loadCore, traceFrame } = require('./reference');
const { withBrowser, waitForState, assertShowsFrame } = require('./browser');
const { runCases, runMain } = require('./cases');
const { offlineCases } = require('./offline_cases');

const [webDir, renderTool] = process.argv.slice(2).map((p) => path.resolve(p));

// Before the page's own script: after each change of the banner, which rows
// of the canvas are drawn (opaque in column 0), and the banner's text.
function recordProgress() {
    window.progress = [];
    const record = () => {
        const canvas = document.getElementById('frame');
        const banner = document.getElementById('banner');
        if (!canvas || !banner || canvas.height === 0) return;
        const alpha = canvas.getContext('2d').getImageData(0, 0, 1, canvas.height).data;
        const drawn = [];
        for (let y = 0; y < canvas.height; ++y) drawn.push(alpha[4 * y + 3] === 255);
        window.progress.push({ drawn, banner: banner.textContent });
    };
    document.addEventListener('DOMContentLoaded', () => {
        new MutationObserver(record).observe(document.getElementById('banner'),
            { childList: true, characterData: true, subtree: true });
    });
}

const FrameCases = [
    { name: 'default count, odd size', seed: 42, spheres: 60, width: 321, height: 203 },
    { name: 'tree walk', seed: 123456, spheres: 600, width: 160, height: 121 },
    { name: 'no spheres', seed: 7, spheres: 0, width: 33, height: 17 },
];

async function frameCase(browser, url, core, c) {
    const want = renderReference(renderTool, c);
    const { rowRays } = traceFrame(core, c);
    const page = await browser.newPage();
    try {
        await page.setViewport({ width: 400, height: 300, deviceScaleFactor: 1 });
        await page.evaluateOnNewDocument(recordProgress);
        await page.goto(`${url}?seed=${c.seed}&spheres=${c.spheres}&size=${c.width}x${c.height}`);
        const status = await waitForState(page, ['done', 'error']);
        assert.strictEqual(status.state, 'done', status.error);
        assert.strictEqual(status.workers, await page.evaluate(() => navigator.hardwareConcurrency));
        // This chromium has WebAssembly SIMD; the portable build is tested
        // under node.
        assert.strictEqual(status.build, 'glintor-simd');

        await assertShowsFrame(page, want, c);

        // Every change of the banner finds the rows drawn from the top, no
        // row below them, and the count one thread shows after the last.
        const progress = await page.evaluate(() => window.progress);
        let rowsBefore = 0;
        let partial = 0;
        let single = 0;
        for (const step of progress) {
            const rows = step.drawn.indexOf(false) === -1 ? c.height : step.drawn.indexOf(false);
            assert.ok(step.drawn.slice(rows).every((drawn) => !drawn),
                `a row below row ${rows} drawn before it`);
            assert.ok(rows >= rowsBefore, 'rows disappeared');
            rowsBefore = rows;
            if (rows > 0) {
                single = rowRays.slice(0, rows).reduce((sum, r) => (sum + r) >>> 0, 0);
                assert.strictEqual(step.banner, bannerFor(single), `banner after row ${rows - 1}`);
            }
            if (rows > 0 && rows < c.height) ++partial;
        }
        assert.strictEqual(rowsBefore, c.height);
        if (c.height > 2) assert.ok(partial > 0, 'the frame appeared all at once');
    } finally {
        await page.close();
    }
}

async function windowCase(browser, url) {
    const page = await browser.newPage();
    try {
        // A device-pixel ratio of 2: the frame is traced at twice the CSS size.
        await page.setViewport({ width: 160, height: 90, deviceScaleFactor: 2 });
        await page.goto(`${url}?spheres=20`);
        let status = await waitForState(page, ['tracing', 'done', 'error']);
        assert.notStrictEqual(status.state, 'error', status.error);
        assert.deepStrictEqual([status.frame.width, status.frame.height], [320, 180]);
        const shown = await page.$eval('#frame', (canvas) => [canvas.width, canvas.height,
            canvas.getBoundingClientRect().width, canvas.getBoundingClientRect().height]);
        assert.deepStrictEqual(shown, [320, 180, 160, 90]);

        await page.setViewport({ width: 120, height: 70, deviceScaleFactor: 2 });
        await page.waitForFunction(() => window.glintor.frame.width === 240 &&
            window.glintor.frame.height === 140, { timeout: 60000, polling: 20 });
        status = await waitForState(page, ['done']);
        const banner = await page.$eval('#banner', (element) => element.textContent);
        assert.match(banner, /^A Recursive Sphere Raytracer, by tolven, \d+ rays fired$/);
    } finally {
        await page.close();
    }
}

// F and a click enter full screen, Esc leaves it; the one scene of a seed
// stays as drawn meanwhile.
async function fullScreenCase(browser, url) {
    const page = await browser.newPage();
    try {
        await page.goto(`${url}?seed=5&size=64x48`);
        await waitForState(page, ['done']);
        const fullScreen = (wanted) => page.waitForFunction(
            (on) => (document.fullscreenElement !== null) === on, { timeout: 30000 }, wanted);
        await page.keyboard.press('f');
        await fullScreen(true);
        await page.keyboard.press('Escape');
        await fullScreen(false);
        await page.mouse.click(10, 10);
        await fullScreen(true);
        assert.strictEqual(await page.evaluate(() => window.glintor.frames), 1);
    } finally {
        await page.close();
    }
}

const BadParameters = [
    { query: 'spheres=abc', message: 'spheres must be a number from 0 to 1000000.' },
    { query: 'spheres=1000001', message: 'spheres must be a number from 0 to 1000000.' },
    { query: 'spheres=-1', message: 'spheres must be a number from 0 to 1000000.' },
    { query: 'seed=4294967296', message: 'seed must be a number from 0 to 4294967295.' },
    { query: 'seed=1.5', message: 'seed must be a number from 0 to 4294967295.' },
    { query: 'size=0x10', message: 'size must be WIDTHxHEIGHT, each from 1 to 16384, such as 640x480.' },
    { query: 'size=640', message: 'size must be WIDTHxHEIGHT, each from 1 to 16384, such as 640x480.' },
    { query: 'size=16385x1', message: 'size must be WIDTHxHEIGHT, each from 1 to 16384, such as 640x480.' },
    { query: 'seed=1&seed=2', message: 'seed is given twice.' },
];

async function badParameterCase(browser, url, c) {
    const page = await browser.newPage();
    try {
        await page.goto(`${url}?${c.query}`);
        const status = await waitForState(page, ['error', 'tracing', 'done']);
        assert.strictEqual(status.state, 'error');
        const shown = await page.evaluate(() => ({
            message: document.getElementById('message').textContent,
            visible: !document.getElementById('message').hidden,
            canvas: !document.getElementById('frame').hidden,
        }));
        assert.deepStrictEqual(shown, { message: c.message, visible: true, canvas: false });
        // Nothing traced, then or a moment later.
        await new Promise((resolve) => setTimeout(resolve, 200));
        const later = await page.evaluate(() => window.glintor);
        assert.deepStrictEqual([later.state, later.frames, later.frame], ['error', 0, null]);
    } finally {
        await page.close();
    }
}

async function main() {
    // Each row's ray count, as one thread traces it.
    const core = await loadCore(webDir, 'glintor');
    await withBrowser(webDir, async (browser, url) => {
        console.log(`chromium ${await browser.version()}`);
        await runCases([
            ...FrameCases.map((c) => [`frame: ${c.name} (seed ${c.seed}, ${c.spheres} spheres, ` +
                `${c.width}x${c.height})`, () => frameCase(browser, url, core, c)]),
            ['window size and resize', () => windowCase(browser, url)],
            ['full screen', () => fullScreenCase(browser, url)],
            ...BadParameters.map((c) => [`bad parameter: ${c.query}`,
                () => badParameterCase(browser, url, c)]),
            ...offlineCases(browser, webDir, renderTool),
        ]);
    });
}

runMain(main);
