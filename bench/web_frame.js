// SPDX-License-Identifier: MIT
// The web page's frame time (not a test): a 1920x1080 frame of a fixed scene
// in headless chromium, on as many workers as the browser offers and on one,
// beside glintor-render's --stats on all threads and on one. Medians of a
// few runs, as a Markdown table on standard output.
//
// Usage (after scripts/build-web.sh and `npm ci` in tests/web):
//   node bench/web_frame.js out/web out/bench/tools/render/glintor-render [runs]
'use strict';
const { spawnSync } = require('node:child_process');
const os = require('node:os');
const path = require('node:path');
const { withBrowser, waitForState } = require('../tests/web/browser');
const { runMain } = require('../tests/web/cases');

const [webDir, renderTool] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const runs = Number(process.argv[4] || 5);
const Seed = 1766400000;
const Width = 1920;
const Height = 1080;
const SphereCounts = [60, 600];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function browserFrame(browser, url, spheres, workers) {
    const page = await browser.newPage();
    try {
        if (workers !== null) {
            await page.evaluateOnNewDocument((count) => {
                Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => count });
            }, workers);
        }
        await page.goto(`${url}?seed=${Seed}&spheres=${spheres}&size=${Width}x${Height}`);
        const status = await waitForState(page, ['done', 'error'], 600000);
        if (status.state !== 'done') throw new Error(status.error);
        return { seconds: status.frame.seconds, workers: status.workers, build: status.build };
    } finally {
        await page.close();
    }
}

function nativeSeconds(spheres, threads) {
    const args = ['--seed', String(Seed), '--spheres', String(spheres), '--size',
        `${Width}x${Height}`, '--output', path.join(os.tmpdir(), 'glintor-bench.png'), '--stats'];
    if (threads !== null) args.push('--threads', String(threads));
    const stats = spawnSync(renderTool, args, { encoding: 'utf8' }).stderr;
    const match = /trace ([0-9.]+) s \d+ rays (\d+) threads/.exec(stats);
    if (!match) throw new Error(`no --stats line from glintor-render: ${stats}`);
    return { seconds: Number(match[1]), threads: Number(match[2]) };
}

async function main() {
    await withBrowser(webDir, async (browser, url) => {
        const version = await browser.version();
        console.log(`${Width}x${Height}, seed ${Seed}; medians of ${runs} runs; ${version} headless, ` +
            `${os.cpus().length} hardware threads\n`);
        console.log('| spheres | browser, all workers | browser, 1 worker | native, all threads | native, 1 thread |');
        console.log('|---:|---:|---:|---:|---:|');
        for (const spheres of SphereCounts) {
            const all = [];
            const one = [];
            const nativeAll = [];
            const nativeOne = [];
            let workers = 0;
            let threads = 0;
            let build = '';
            for (let i = 0; i < runs; ++i) {
                const frame = await browserFrame(browser, url, spheres, null);
                all.push(frame.seconds);
                workers = frame.workers;
                build = frame.build;
                one.push((await browserFrame(browser, url, spheres, 1)).seconds);
                const native = nativeSeconds(spheres, null);
                nativeAll.push(native.seconds);
                threads = native.threads;
                nativeOne.push(nativeSeconds(spheres, 1).seconds);
            }
            const s = (values) => `${median(values).toFixed(3)} s`;
            console.log(`| ${spheres} | ${s(all)} (${workers}, ${build}) | ${s(one)} | ` +
                `${s(nativeAll)} (${threads}) | ${s(nativeOne)} |`);
        }
    });
}

runMain(main);
