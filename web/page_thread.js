// SPDX-License-Identifier: MIT
// A tracer on the page's own thread, for a page opened from a file:// address:
// there browsers refuse workers and fetch(), but still run the scripts beside
// the page. The same core and RowTracer as a worker's, the core's binary
// coming from a script (NAME.wasm.js, the .wasm in base64); the object it
// gives the page has a worker's postMessage, onmessage and onerror, and
// handles each message in a task of its own, so the page stays responsive
// between rows.
'use strict';

function loadScript(source) {
    return new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = source;
        script.onload = resolve;
        script.onerror = () => reject(new Error(`${source} did not load`));
        document.head.append(script);
    });
}

// Runs functions one after another, each in a task of its own (a message
// channel's, which browsers do not slow down as they do nested timers).
class TaskQueue {
    constructor(onError) {
        this.tasks = [];
        this.onError = onError;
        this.channel = new MessageChannel();
        this.channel.port1.onmessage = () => this.runOne();
    }

    add(task) {
        this.tasks.push(task);
        this.channel.port2.postMessage(null);
    }

    runOne() {
        try {
            this.tasks.shift()();
        } catch (failure) {
            this.onError(failure);
        }
    }
}

async function openPageThreadTracer() {
    await loadScript('tracer.js');
    const build = coreBuild();
    for (const source of [`${build}.js`, `${build}.wasm.js`, 'core_rows.js']) await loadScript(source);
    const port = { onmessage: null, onerror: null };
    // As a worker's failure reaches the page.
    const tasks = new TaskQueue((failure) => port.onerror({ message: reasonOf(failure) }));
    const tracer = new RowTracer(build, (message) => tasks.add(() => port.onmessage({ data: message })));
    port.postMessage = (message) => tasks.add(() => tracer.receive(message));
    const wasmBinary = Uint8Array.from(atob(GlintorWasmBase64), (c) => c.charCodeAt(0));
    tracer.start(GlintorCore({ wasmBinary }));
    return port;
}
