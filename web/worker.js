// SPDX-License-Identifier: MIT
// A tracing worker: the core in WebAssembly (with SIMD kernels where the
// browser has WebAssembly SIMD), one frame at a time. Traces the rows the
// page asks for, in the order asked, and sends each back with its ray count;
// the page puts them in order.
'use strict';

// A module of one function that uses a SIMD instruction: it validates only
// where the browser has WebAssembly SIMD.
const SimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);
const build = WebAssembly.validate(SimdProbe) ? 'glintor-simd' : 'glintor';
importScripts(`${build}.js`, 'core_rows.js');

let core = null;
let frame = null;  // { id, rows: CoreFrame }
const waiting = [];

function handle(message) {
    if (message.type === 'frame') {
        if (frame) frame.rows.end();
        frame = null;
        try {
            frame = { id: message.id, rows: new CoreFrame(core, message.seed, message.spheres,
                message.width, message.height) };
        } catch (failure) {
            postMessage({ type: 'failed', id: message.id, reason: String(failure.message) });
        }
    } else if (message.type === 'row') {
        // Rows of an abandoned frame are answered empty, so that the page
        // knows what this worker still holds.
        if (!frame || frame.id !== message.id) {
            postMessage({ type: 'row', id: message.id, y: message.y, rgba: null, rays: 0 });
            return;
        }
        const { rays, rgba } = frame.rows.traceRow(message.y);
        postMessage({ type: 'row', id: message.id, y: message.y, rgba, rays }, [rgba.buffer]);
    }
}

onmessage = (event) => {
    if (core) handle(event.data);
    else waiting.push(event.data);
};

GlintorCore().then((instance) => {
    core = instance;
    postMessage({ type: 'ready', build });
    for (const message of waiting.splice(0)) handle(message);
}, (failure) => {
    postMessage({ type: 'failed', id: null, reason: String(failure && failure.message || failure) });
});
