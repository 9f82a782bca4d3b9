// SPDX-License-Identifier: MIT
// The page's service worker: keeps one build of the page, every file checked
// against the build's SHA-256 of it, in a cache named after the build, and
// answers the page's requests from there, so that after the first visit the
// page runs without a network and never mixes the files of two builds.
//
// How a new build reaches a visitor: on each visit the browser fetches this
// script again, past its HTTP cache. A new build's script differs (it names
// its build), so the browser installs it beside the old one, which fetches
// the new build's files into a cache of its own. Meanwhile the old build goes
// on serving every tab of the page; once none is open any more, the new one
// takes over and the old cache goes. So the visit after the one that found a
// new build runs it, whole.
'use strict';

// Stamped by scripts/build-web.sh (stamp_service_worker.js): the build's name,
// a hash of its files, and the files kept, each with its integrity metadata.
const Build = { version: '', files: {} };

// Builds served from other folders of the same origin keep caches of their own.
const CachePrefix = `glintor ${registration.scope} `;
const CacheName = CachePrefix + Build.version;

// Fetched anew, not from the HTTP cache: it may hold an older build's file,
// and a server that dates its files to the second may call a newer one
// unchanged. Taken only as this build has it: a server caught between two
// builds fails the install, which the browser tries again on a later visit.
function exactRequest(file) {
    return new Request(file, { cache: 'reload', integrity: Build.files[file] });
}

self.addEventListener('install', (event) => {
    event.waitUntil(caches.open(CacheName).then((cache) =>
        cache.addAll(Object.keys(Build.files).map(exactRequest))));
});

self.addEventListener('activate', (event) => {
    event.waitUntil(caches.keys().then((names) => Promise.all(names
        .filter((name) => name.startsWith(CachePrefix) && name !== CacheName)
        .map((name) => caches.delete(name)))));
});

// The build's file a request asks for, or null for one left to the network.
// The page itself is kept as './' and answers its every address and parameters.
function fileOf(request) {
    if (request.method !== 'GET' || !request.url.startsWith(registration.scope)) return null;
    const url = new URL(request.url);
    const file = url.pathname.slice(new URL(registration.scope).pathname.length);
    if (request.mode === 'navigate' && (file === '' || file === 'index.html')) return './';
    return file in Build.files && url.search === '' ? file : null;
}

async function answer(file) {
    const cache = await caches.open(CacheName);
    const kept = await cache.match(file);
    if (kept) return kept;
    // The browser may have evicted the cache to free space.
    const response = await fetch(exactRequest(file));
    if (response.ok) await cache.put(file, response.clone());
    return response;
}

self.addEventListener('fetch', (event) => {
    const file = fileOf(event.request);
    if (file !== null) event.respondWith(answer(file));
});
