// SPDX-License-Identifier: MIT
// The page installable and kept for offline use, and opened from a file,
// run by page_test.js in its chromium. Each served case has a static server
// of its own, so an origin of its own: the service worker it registers
// serves no other case.
//   - installable: the manifest parses, chromium finds nothing against
//     installing the page, and every icon that the page and the manifest name
//     is a PNG of the size they give;
//   - offline: once the page has been there, with its server gone and the
//     browser offline, a reload shows glintor-render's frame again;
//   - an update: a server caught between two builds does not get the new
//     build installed; the complete new build waits while a tab of the old one
//     is open (a tab opened meanwhile gets the old build), then the next
//     visit runs it and the old build's cache is gone;
//   - opened from a file://: traced on the page's own thread, glintor-render's
//     frame.
'use strict';
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { renderReference } = require('./reference');
const { startServer, waitForState, assertShowsFrame } = require('./browser');
const { stamp } = require('../../web/stamp_service_worker');

const Frame = { seed: 42, spheres: 60, width: 64, height: 48 };
const FrameQuery = `?seed=${Frame.seed}&spheres=${Frame.spheres}&size=${Frame.width}x${Frame.height}`;

// The served case's static server at `root`, closed however use() ends.
async function withServer(root, use) {
    const server = await startServer(root);
    try {
        return await use(server);
    } finally {
        server.close();
    }
}

async function withPage(browser, use) {
    const page = await browser.newPage();
    try {
        return await use(page);
    } finally {
        await page.close();
    }
}

async function openFrame(page, address) {
    await page.goto(address);
    const status = await waitForState(page, ['done', 'error']);
    assert.strictEqual(status.state, 'done', status.error);
    return status;
}

// Resolves once the page's service worker has its build's files.
function offlineReady(page) {
    return page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
}

// Every icon of the page's links and of its manifest: its size as named and
// as its PNG header gives it, its type and its HTTP status.
function namedIcons(page) {
    return page.evaluate(async () => {
        const links = [...document.querySelectorAll('link[rel~="icon"], link[rel="apple-touch-icon"]')];
        const icons = links.map((link) => ({ url: link.href, sizes: link.sizes.value }));
        const manifestUrl = document.querySelector('link[rel="manifest"]').href;
        const manifest = await (await fetch(manifestUrl)).json();
        for (const icon of manifest.icons) {
            icons.push({ url: new URL(icon.src, manifestUrl).href, sizes: icon.sizes });
        }
        return Promise.all(icons.map(async ({ url, sizes }) => {
            const response = await fetch(url);
            const bytes = new DataView(await response.arrayBuffer());
            const pngSize = bytes.byteLength >= 24
                ? `${bytes.getUint32(16)}x${bytes.getUint32(20)}` : 'not a PNG';
            return { url, sizes, pngSize, type: response.headers.get('content-type'),
                status: response.status };
        }));
    });
}

async function assertIconsRight(page) {
    const icons = await namedIcons(page);
    assert.ok(icons.some((icon) => icon.sizes === '16x16'), 'no 16-pixel favicon');
    assert.ok(icons.some((icon) => icon.sizes === '512x512'), 'no 512-pixel app icon');
    for (const icon of icons) {
        assert.deepStrictEqual(icon, { ...icon, pngSize: icon.sizes, type: 'image/png', status: 200 });
    }
}

async function installableCase(browser, webDir) {
    await withServer(webDir, (server) => withPage(browser, async (page) => {
        await openFrame(page, `${server.url}${FrameQuery}`);
        const session = await page.createCDPSession();
        const manifest = await session.send('Page.getAppManifest');
        assert.deepStrictEqual(manifest.errors, []);
        const installability = await session.send('Page.getInstallabilityErrors');
        assert.deepStrictEqual(installability.installabilityErrors, []);
        await assertIconsRight(page);
    }));
}

async function offlineCase(browser, webDir, want) {
    await withPage(browser, async (page) => {
        await withServer(webDir, async (server) => {
            await openFrame(page, `${server.url}${FrameQuery}`);
            await offlineReady(page);
        });
        await page.setOfflineMode(true);
        await page.reload();
        await waitForState(page, ['done', 'error']);
        assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null),
            'the reload was not served by the service worker');
        await assertShowsFrame(page, want, Frame);
        // The favicon too, and the installed app's icons.
        await assertIconsRight(page);
    });
}

// Puts files of the new build on the server with deploy(), then has the page
// fetch the service worker's script again; resolves to the state its new
// build ends its install in ('installed', or 'redundant'), or 'no new build'.
async function deployAndUpdate(page, deploy) {
    deploy();
    return page.evaluate(async () => {
        const registration = await navigator.serviceWorker.ready;
        const before = registration.active;
        const outcome = new Promise((resolve) => registration.addEventListener('updatefound', () => {
            const worker = registration.installing;
            // Chromium may tell of a quick install only once it has ended.
            if (!worker) {
                const installed = registration.waiting || registration.active !== before;
                resolve(installed ? 'installed' : 'redundant');
                return;
            }
            const settled = () => {
                if (worker.state === 'installed' || worker.state === 'redundant') resolve(worker.state);
            };
            worker.addEventListener('statechange', settled);
            settled();
        }));
        // A failed install may reject it; the outcome says so.
        await registration.update().catch(() => {});
        const none = new Promise((resolve) => setTimeout(() => resolve('no new build'), 30000));
        return Promise.race([outcome, none]);
    });
}

// What the page runs (the test's mark of page.js), whether a new build waits,
// and how many builds' caches this origin holds.
function builds(page) {
    return page.evaluate(async () => ({
        mark: window.glintorTestBuild || 1,
        waiting: (await navigator.serviceWorker.ready).waiting !== null,
        caches: (await caches.keys()).length,
    }));
}

async function updateCase(browser, webDir) {
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'glintor-update-'));
    try {
        // The page in a folder of the server, as the zip unpacks it.
        const site = path.join(root, 'site', 'glintor');
        const next = path.join(root, 'next');
        fs.cpSync(webDir, site, { recursive: true });
        fs.cpSync(webDir, next, { recursive: true });
        fs.appendFileSync(path.join(next, 'page.js'), 'window.glintorTestBuild = 2;\n');
        const nextVersion = stamp(next);
        const deploy = (file) => fs.copyFileSync(path.join(next, file), path.join(site, file));

        await withServer(path.join(root, 'site'), async (server) => {
            const address = `${server.url}glintor/${FrameQuery}`;
            const first = await browser.newPage();
            const second = await browser.newPage();
            try {
                // The tab of the old build: its second visit, served by it.
                await openFrame(first, address);
                await offlineReady(first);
                await openFrame(first, address);
                assert.ok(await first.evaluate(() => navigator.serviceWorker.controller !== null));
                assert.deepStrictEqual(await builds(first), { mark: 1, waiting: false, caches: 1 });
                // Chromium's first check after an install can take seconds,
                // and a check asked for meanwhile joins it, finding the old
                // script: that one is let end first.
                await first.evaluate(() => navigator.serviceWorker.ready.then((r) => r.update()));

                assert.strictEqual(await deployAndUpdate(first, () => deploy('service-worker.js')),
                    'redundant', 'the new build was installed with the old page.js');
                assert.strictEqual(await deployAndUpdate(first, () => deploy('page.js')), 'installed');
                await openFrame(second, address);
                assert.deepStrictEqual(await builds(second), { mark: 1, waiting: true, caches: 2 },
                    'the new build did not wait for the old one\'s tabs');
            } finally {
                await first.close();
                await second.close();
            }

            // With no tab of the old build open, the new one takes over: seen
            // from a page of the origin outside the page's folder.
            await withPage(browser, async (outside) => {
                await outside.goto(server.url);
                await outside.waitForFunction(async (version) => {
                    const names = await caches.keys();
                    return names.length === 1 && names[0].endsWith(` ${version}`);
                }, { timeout: 30000, polling: 50 }, nextVersion);
            });
            await withPage(browser, async (page) => {
                await openFrame(page, address);
                assert.deepStrictEqual(await builds(page), { mark: 2, waiting: false, caches: 1 },
                    'the next visit did not run the new build alone');
            });
        });
    } finally {
        fs.rmSync(root, { recursive: true, force: true });
    }
}

async function fileCase(browser, webDir, want) {
    await withPage(browser, async (page) => {
        const status = await openFrame(page, `${pathToFileURL(path.join(webDir, 'index.html'))}${FrameQuery}`);
        assert.deepStrictEqual([status.onPageThread, status.workers, status.build],
            [true, 1, 'glintor-simd']);
        await assertShowsFrame(page, want, Frame);
    });
}

function offlineCases(browser, webDir, renderTool) {
    let want = null;
    const reference = () => want || (want = renderReference(renderTool, Frame));
    return [
        ['installable: manifest, icons', () => installableCase(browser, webDir)],
        ['offline: reload with the server gone', () => offlineCase(browser, webDir, reference())],
        ['update: never mixed, taken up by the next visit', () => updateCase(browser, webDir)],
        ['opened from a file: traced on the page thread', () => fileCase(browser, webDir, reference())],
    ];
}

module.exports = { offlineCases };
