// SPDX-License-Identifier: MIT
// The page: scene after scene, seeded with the time in seconds, traced on
// Web Workers at the window's device-pixel size and drawn row by row from the
// top over the previous one, with the saver's banner at the bottom left.
// Workers get rows in increasing order; rows come back in any order and are
// shown strictly in order, so the banner after row y shows the count one
// thread would: the sum of the rays of rows 0 to y.
//
// Opened from a file:// address, where browsers refuse workers, it traces on
// its own thread instead (page_thread.js). Served over HTTPS or from
// localhost, it keeps its files with a service worker (service-worker.js) and
// runs without a network after the first visit.
//
// URL parameters: spheres=N (0 to MaxSphereCount, default 60), seed=S (that
// one scene, drawn once and kept), size=WxH (traced at that size in the
// top-left corner). window.glintor tells tests and benchmarks how it goes.
'use strict';

const MaxSphereCount = 1000000;  // core/model/limits.h
const MaxSeed = 4294967295;
const MaxSide = 16384;           // as glintor-render's --size
const DefaultSphereCount = 60;
const BannerPrefix = 'A Recursive Sphere Raytracer, by tolven';
const BannerRise = 18;           // CSS pixels above the frame's bottom edge
// Rows a worker holds at once, so that it never waits for the page's answer;
// and rows in flight per worker before a slow row above them, as in the
// core's row scheduler.
const RowsQueuedPerWorker = 2;
const RowsInFlightPerWorker = 16;

const status = {
    state: 'starting', frames: 0, workers: 0, onPageThread: false, build: null, error: null, frame: null,
};
window.glintor = status;

const canvas = document.getElementById('frame');
const banner = document.getElementById('banner');
const context = canvas.getContext('2d');

function fail(text) {
    status.state = 'error';
    status.error = text;
    const message = document.getElementById('message');
    message.textContent = text;
    message.hidden = false;
    canvas.hidden = true;
    banner.hidden = true;
}

// A whole decimal number from 0 to max, or null.
function parseCount(text, max) {
    if (!/^[0-9]{1,10}$/.test(text)) return null;
    const value = Number(text);
    return value <= max ? value : null;
}

// { spheres, seed (or null), size (or null) } or { error }. Parameters
// other than these three are left alone: a host page may add its own.
function parseParameters(search) {
    const parameters = new URLSearchParams(search);
    const result = { spheres: DefaultSphereCount, seed: null, size: null };
    for (const name of ['spheres', 'seed', 'size']) {
        if (parameters.getAll(name).length > 1) return { error: `${name} is given twice.` };
    }
    if (parameters.has('spheres')) {
        result.spheres = parseCount(parameters.get('spheres'), MaxSphereCount);
        if (result.spheres === null) {
            return { error: `spheres must be a number from 0 to ${MaxSphereCount}.` };
        }
    }
    if (parameters.has('seed')) {
        result.seed = parseCount(parameters.get('seed'), MaxSeed);
        if (result.seed === null) return { error: `seed must be a number from 0 to ${MaxSeed}.` };
    }
    if (parameters.has('size')) {
        const match = /^([0-9]{1,5})x([0-9]{1,5})$/.exec(parameters.get('size'));
        const width = match ? parseCount(match[1], MaxSide) : null;
        const height = match ? parseCount(match[2], MaxSide) : null;
        if (!width || !height) {
            return { error: `size must be WIDTHxHEIGHT, each from 1 to ${MaxSide}, such as 640x480.` };
        }
        result.size = { width, height };
    }
    return result;
}

const secondsNow = () => Math.floor(Date.now() / 1000) >>> 0;

// The window's size in device pixels, as the ResizeObserver last told it.
let windowSize = { width: 0, height: 0 };

function observeWindowSize(onChange) {
    const stage = document.getElementById('stage');
    // CSS pixels times the ratio, as the canvas's own CSS size is set back
    // from it (startFrame).
    const measure = (entry) => {
        const ratio = window.devicePixelRatio || 1;
        return { width: Math.round(entry.contentRect.width * ratio),
            height: Math.round(entry.contentRect.height * ratio) };
    };
    new ResizeObserver((entries) => {
        const size = measure(entries[entries.length - 1]);
        if (size.width === windowSize.width && size.height === windowSize.height) return;
        windowSize = size;
        onChange();
    }).observe(stage);
}

// `count` tracers, each made by openPort(): a Worker, or an object with a
// worker's postMessage, onmessage and onerror.
function startTracers(openPort, count) {
    return new Promise((resolve, reject) => {
        const workers = [];
        let ready = 0;
        for (let i = 0; i < count; ++i) {
            const worker = { port: openPort(), queued: 0 };
            worker.port.onerror = (event) => {
                const reason = event.message || 'a worker failed';
                // Before every worker is ready the start fails; later the
                // frame could never finish, so the page says so.
                reject(new Error(reason));
                if (status.state !== 'starting') {
                    frame = null;
                    fail(`The tracer stopped: ${reason}.`);
                }
            };
            worker.port.onmessage = (event) => {
                if (event.data.type === 'ready') {
                    status.build = event.data.build;
                    if (++ready === count) resolve(workers);
                } else {
                    onWorkerMessage(worker, event.data);
                }
            };
            workers.push(worker);
        }
    });
}

let workers = [];
let frame = null;
let frameCount = 0;
let nextFrameTimer = 0;

function placeBanner(text) {
    banner.textContent = text;
    banner.style.top = `calc(${canvas.style.height} - ${BannerRise}px)`;
    banner.hidden = false;
}

function startFrame(seed, spheres, width, height) {
    clearTimeout(nextFrameTimer);
    const ratio = window.devicePixelRatio || 1;
    if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
    }
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
    placeBanner(BannerPrefix);

    const used = workers.slice(0, Math.max(1, Math.min(workers.length, height)));
    frame = {
        id: ++frameCount, seed, spheres, width, height, workers: used,
        nextRow: 0, presented: 0, rays: 0, waiting: new Map(), started: performance.now(),
        inFlight: used.length * RowsInFlightPerWorker,
    };
    status.state = 'tracing';
    status.frame = { seed, spheres, width, height, rows: 0, seconds: null };
    if (width === 0 || height === 0) {
        finishFrame();
        return;
    }
    for (const worker of used) {
        worker.port.postMessage({ type: 'frame', id: frame.id, seed, spheres, width, height });
    }
    handOutRows();
}

function handOutRows() {
    for (const worker of frame.workers) {
        while (worker.queued < RowsQueuedPerWorker && frame.nextRow < frame.height &&
               frame.nextRow - frame.presented < frame.inFlight) {
            worker.port.postMessage({ type: 'row', id: frame.id, y: frame.nextRow++ });
            ++worker.queued;
        }
    }
}

function onWorkerMessage(worker, message) {
    if (message.type === 'failed') {
        if (message.id === null || (frame && message.id === frame.id)) {
            frame = null;
            fail(message.id === null
                ? `The tracer could not start: ${message.reason}.`
                : 'Not enough memory for this frame: try fewer spheres or a smaller size.');
        }
        return;
    }
    --worker.queued;
    if (frame && message.id === frame.id) presentRows(message);
    // Also after a row of a dropped frame: this worker has room again.
    if (frame) handOutRows();
}

function presentRows(message) {
    frame.waiting.set(message.y, message);
    while (frame.waiting.has(frame.presented)) {
        const row = frame.waiting.get(frame.presented);
        frame.waiting.delete(frame.presented);
        context.putImageData(new ImageData(row.rgba, frame.width, 1), 0, frame.presented);
        // Unsigned 32 bits, wrapping as the core's counter does.
        frame.rays = (frame.rays + row.rays) >>> 0;
        ++frame.presented;
    }
    status.frame.rows = frame.presented;
    placeBanner(`${BannerPrefix}, ${frame.rays} rays fired`);
    if (frame.presented === frame.height) finishFrame();
}

let parameters = null;

function finishFrame() {
    status.frame.seconds = (performance.now() - frame.started) / 1000;
    status.state = 'done';
    ++status.frames;
    const seed = frame.seed;
    frame = null;
    if (parameters.seed === null) scheduleNextScene(seed);
}

// Scenes are seeded with the time in seconds: one that finished within its
// own second would come again the same, so the next waits for the second
// to turn.
function scheduleNextScene(lastSeed) {
    clearTimeout(nextFrameTimer);
    if (secondsNow() !== lastSeed) {
        startScene();
        return;
    }
    nextFrameTimer = setTimeout(() => scheduleNextScene(lastSeed), 1000 - (Date.now() % 1000) + 1);
}

function frameSize() {
    return parameters.size || windowSize;
}

function startScene() {
    const { width, height } = frameSize();
    const seed = parameters.seed !== null ? parameters.seed : secondsNow();
    startFrame(seed, parameters.spheres, width, height);
}

// While the window is being dragged larger, the scene restarts only once it
// has kept its size this long.
const ResizeSettleMs = 150;
let resizeTimer = 0;

function onWindowResized() {
    if (status.state === 'starting' || status.state === 'error') return;
    if (parameters.size || parameters.seed !== null) return;
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(() => {
        // The frame under way is dropped: the next scene starts at once, at
        // the new size.
        frame = null;
        startScene();
    }, ResizeSettleMs);
}

function toggleFullScreen(enter) {
    const page = document.documentElement;
    if (enter && !document.fullscreenElement) {
        const request = page.requestFullscreen || page.webkitRequestFullscreen;
        if (request) Promise.resolve(request.call(page)).catch(() => {});
    } else if (!enter && document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
    }
}

// Workers, as many as the browser offers; opened from a file, where browsers
// refuse workers, one tracer on the page's own thread.
function startTracing() {
    if (location.protocol !== 'file:') {
        return startTracers(() => new Worker('worker.js'), Math.max(1, navigator.hardwareConcurrency || 1));
    }
    status.onPageThread = true;
    console.info('Glintor was opened from a file: it traces on the page\'s own thread, on one core. ' +
        'Served over HTTP it traces on every core, and from HTTPS or localhost it also runs offline.');
    return openPageThreadTracer().then((port) => startTracers(() => port, 1));
}

// From the second visit on, the page's files come from the service worker's
// cache, network or not. Browsers offer service workers only to pages from
// HTTPS or localhost; elsewhere the page simply needs its server each time.
function keepForOffline() {
    if (location.protocol === 'file:' || !('serviceWorker' in navigator)) return;
    navigator.serviceWorker.register('service-worker.js').catch((failure) => {
        console.warn(`Glintor will not run offline: ${failure.message}`);
    });
}

async function main() {
    keepForOffline();
    parameters = parseParameters(location.search);
    if (parameters.error) {
        fail(parameters.error);
        return;
    }
    document.addEventListener('click', () => toggleFullScreen(true));
    document.addEventListener('keydown', (event) => {
        if (event.key === 'f' || event.key === 'F') toggleFullScreen(true);
        else if (event.key === 'Escape') toggleFullScreen(false);
    });
    const sized = new Promise((resolve) => observeWindowSize(() => {
        resolve();
        onWindowResized();
    }));
    try {
        workers = await startTracing();
    } catch (failure) {
        fail(`The tracer could not start: ${failure.message}.`);
        return;
    }
    status.workers = workers.length;
    if (!parameters.size) await sized;
    startScene();
}

main();
