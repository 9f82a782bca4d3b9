// SPDX-License-Identifier: MIT
// The core's frame entry points (frame_entry.cpp) as the workers use them:
// one frame at a time, each row handed back as RGBA bytes for a canvas with
// the number of rays it fired. Also loaded by the tests under node.
'use strict';

class CoreFrame {
    // `core`: the instantiated GlintorCore module.
    constructor(core, seed, spheres, width, height) {
        this.core = core;
        this.width = width;
        this.pixels = core._GlintorBeginFrame(seed, spheres, width, height) >>> 0;
        if (this.pixels === 0) throw new Error('not enough memory');
    }

    traceRow(y) {
        // Unsigned, as the core counts: a row of a huge frame may pass 2^31.
        const rays = this.core._GlintorTraceRow(y) >>> 0;
        // A fresh view each time: the core's memory may have grown.
        const row = new Uint32Array(this.core.HEAPU32.buffer, this.pixels, this.width);
        const rgba = new Uint8ClampedArray(4 * this.width);
        for (let x = 0; x < this.width; ++x) {
            const pixel = row[x];
            // Masked: the clamped array would saturate, not wrap.
            rgba[4 * x] = (pixel >>> 16) & 255;
            rgba[4 * x + 1] = (pixel >>> 8) & 255;
            rgba[4 * x + 2] = pixel & 255;
            rgba[4 * x + 3] = 255;
        }
        return { rays, rgba };
    }

    end() {
        this.core._GlintorEndFrame();
    }
}

if (typeof module !== 'undefined') module.exports = { CoreFrame };
