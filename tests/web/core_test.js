// SPDX-License-Identifier: MIT
// The WebAssembly core under node, both builds (portable and SIMD kernels):
// every frame of the table is traced row by row through the workers' own
// code (core_rows.js) and must equal
// glintor-render's PNG bit for bit, its ray count the final banner's.
//
// Usage: node core_test.js <out/web> <glintor-render>
'use strict';
const assert = require('node:assert');
const path = require('node:path');
const { runCases, runMain } = require('./cases');
const { renderReference, firstDifference, bannerFor, loadCore, traceFrame, CoreBuilds } =
    require('./reference');

const [webDir, renderTool] = process.argv.slice(2).map((p) => path.resolve(p));

// Sphere counts as the fast paths split them: none, one (a block of four
// with three empty lanes), the default, beyond the flat packets' 128 blocks
// (the tree walk), and sizes odd, thin and wider than a 256-pixel span.
const Cases = [
    { name: 'no spheres', seed: 7, spheres: 0, width: 33, height: 17 },
    { name: 'one sphere', seed: 1, spheres: 1, width: 64, height: 48 },
    { name: 'default count, odd size', seed: 42, spheres: 60, width: 321, height: 203 },
    { name: 'one column', seed: 4294967295, spheres: 60, width: 1, height: 31 },
    { name: 'one row wider than a span', seed: 1766400000, spheres: 60, width: 517, height: 1 },
    { name: 'tree walk', seed: 123456, spheres: 600, width: 160, height: 121 },
    { name: 'many spheres', seed: 99, spheres: 6000, width: 97, height: 65 },
];

async function main() {
    const builds = [];
    for (const build of CoreBuilds) builds.push([build, await loadCore(webDir, build)]);
    const cases = [];
    for (const c of Cases) {
        let want = null;
        for (const [build, core] of builds) {
            cases.push([`${build}: ${c.name} (seed ${c.seed}, ${c.spheres} spheres, ` +
                `${c.width}x${c.height})`, () => {
                want = want || renderReference(renderTool, c);
                const { rgba, rowRays } = traceFrame(core, c);
                const rays = rowRays.reduce((sum, r) => (sum + r) >>> 0, 0);
                const difference = firstDifference(rgba, want.rgb, c.width, c.height);
                assert.ok(difference === null, `pixel differs: ${JSON.stringify(difference)}`);
                assert.strictEqual(bannerFor(rays), want.banner);
            }]);
        }
    }
    await runCases(cases);
}

runMain(main);
