// SPDX-License-Identifier: MIT
// A tracing worker: the core in WebAssembly (with SIMD kernels where the
// browser has WebAssembly SIMD) behind a RowTracer (tracer.js).
'use strict';

importScripts('tracer.js');
const build = coreBuild();
importScripts(`${build}.js`, 'core_rows.js');

const tracer = new RowTracer(build, (message, transfer) => postMessage(message, transfer));
onmessage = (event) => tracer.receive(event.data);
tracer.start(GlintorCore());
