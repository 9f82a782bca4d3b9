// A tracing worker: the core in WebAssembly, one frame at a time. Traces the
// rows the page asks for, in the order asked, and sends each back with its
// ray count; the page puts them in order.
'use strict';
importScripts('glintor.js', 'core_rows.js');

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
    postMessage({ type: 'ready' });
    for (const message of waiting.splice(0)) handle(message);
}, (failure) => {
    postMessage({ type: 'failed', id: null, reason: String(failure && failure.message || failure) });
});
