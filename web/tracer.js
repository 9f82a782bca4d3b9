// SPDX-License-Identifier: MIT
// One tracer's side of the page's messages, the same in a worker and, for a
// page opened from a file, on the page's own thread (page_thread.js): the
// build of the core the browser can run, and a RowTracer that holds one frame
// at a time and traces the rows the page asks for, in the order asked, each
// sent back with its ray count; the page puts them in order.
'use strict';

// A module of one function that uses a SIMD instruction: it validates only
// where the browser has WebAssembly SIMD.
const SimdProbe = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0,
    10, 10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11]);

// The name of the core's build (NAME.js and NAME.wasm) this browser runs.
function coreBuild() {
    return WebAssembly.validate(SimdProbe) ? 'glintor-simd' : 'glintor';
}

// What went wrong, in words: an Error's message, or whatever was thrown.
function reasonOf(failure) {
    return String(failure && failure.message || failure);
}

class RowTracer {
    // send(message, transfer): to the page. Messages that arrive before the
    // core is ready wait for it.
    constructor(build, send) {
        this.build = build;
        this.send = send;
        this.core = null;
        this.frame = null;  // { id, rows: CoreFrame }
        this.waiting = [];
    }

    // `loading`: the promise of the instantiated GlintorCore module.
    start(loading) {
        loading.then((core) => {
            this.core = core;
            this.send({ type: 'ready', build: this.build });
            for (const message of this.waiting.splice(0)) this.handle(message);
        }, (failure) => {
            this.send({ type: 'failed', id: null, reason: reasonOf(failure) });
        });
    }

    receive(message) {
        if (this.core) this.handle(message);
        else this.waiting.push(message);
    }

    handle(message) {
        if (message.type === 'frame') {
            if (this.frame) this.frame.rows.end();
            this.frame = null;
            try {
                this.frame = { id: message.id, rows: new CoreFrame(this.core, message.seed,
                    message.spheres, message.width, message.height) };
            } catch (failure) {
                this.send({ type: 'failed', id: message.id, reason: reasonOf(failure) });
            }
        } else if (message.type === 'row') {
            // Rows of an abandoned frame are answered empty, so that the page
            // knows what this tracer still holds.
            if (!this.frame || this.frame.id !== message.id) {
                this.send({ type: 'row', id: message.id, y: message.y, rgba: null, rays: 0 });
                return;
            }
            const { rays, rgba } = this.frame.rows.traceRow(message.y);
            this.send({ type: 'row', id: message.id, y: message.y, rgba, rays }, [rgba.buffer]);
        }
    }
}
