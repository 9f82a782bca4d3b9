// SPDX-License-Identifier: MIT
// The reference frames: glintor-render's PNG and final banner for a seed,
// sphere count and size, as RGB bytes row after row.
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { PNG } = require('pngjs');

function renderReference(renderTool, { seed, spheres, width, height }) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'glintor-web-'));
    try {
        const file = path.join(dir, 'frame.png');
        const stdout = execFileSync(renderTool, [
            '--seed', String(seed), '--spheres', String(spheres),
            '--size', `${width}x${height}`, '--output', file,
        ], { encoding: 'utf8' });
        const lines = stdout.trim().split('\n');
        const png = PNG.sync.read(fs.readFileSync(file));
        if (png.width !== width || png.height !== height) {
            throw new Error(`glintor-render wrote ${png.width}x${png.height}`);
        }
        // pngjs gives RGBA; the file is RGB.
        const rgb = new Uint8Array(width * height * 3);
        for (let i = 0; i < width * height; ++i) {
            rgb[3 * i] = png.data[4 * i];
            rgb[3 * i + 1] = png.data[4 * i + 1];
            rgb[3 * i + 2] = png.data[4 * i + 2];
        }
        return { rgb, banner: lines[lines.length - 1] };
    } finally {
        fs.rmSync(dir, { recursive: true, force: true });
    }
}

// The first pixel (x, y) where `rgba` (4 bytes a pixel, alpha ignored) and
// the reference's `rgb` differ, or null.
function firstDifference(rgba, rgb, width, height) {
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const i = y * width + x;
            for (let c = 0; c < 3; ++c) {
                if (rgba[4 * i + c] !== rgb[3 * i + c]) {
                    return { x, y, got: Array.from(rgba.slice(4 * i, 4 * i + 3)),
                        want: Array.from(rgb.slice(3 * i, 3 * i + 3)) };
                }
            }
        }
    }
    return null;
}

// The WebAssembly builds of the core: the workers load the SIMD one where
// the browser has WebAssembly SIMD.
const CoreBuilds = ['glintor', 'glintor-simd'];

// A build of the core as the workers run it, under node.
async function loadCore(webDir, build) {
    const GlintorCore = require(path.join(webDir, `${build}.js`));
    const { CoreFrame } = require(path.join(webDir, 'core_rows.js'));
    // Handed the binary: this emscripten's loader would fetch() a path under
    // node.
    const core = await GlintorCore({ wasmBinary: fs.readFileSync(path.join(webDir, `${build}.wasm`)) });
    return { core, CoreFrame };
}

// The frame traced row by row, as one worker would: its RGBA bytes and the
// ray count of each row.
function traceFrame({ core, CoreFrame }, { seed, spheres, width, height }) {
    const frame = new CoreFrame(core, seed, spheres, width, height);
    const rgba = new Uint8ClampedArray(4 * width * height);
    const rowRays = [];
    for (let y = 0; y < height; ++y) {
        const row = frame.traceRow(y);
        rgba.set(row.rgba, 4 * width * y);
        rowRays.push(row.rays);
    }
    frame.end();
    return { rgba, rowRays };
}

const BannerPrefix = 'A Recursive Sphere Raytracer, by tolven';
const bannerFor = (rays) => `${BannerPrefix}, ${rays} rays fired`;

module.exports = { renderReference, firstDifference, bannerFor, BannerPrefix, loadCore, traceFrame, CoreBuilds };
