// SPDX-License-Identifier: MIT
// Writes a built page's service-worker.js (scripts/build-web.sh runs it on
// out/web): web/service-worker.js stamped with the build's name, a hash of
// every built file and of the worker itself, and with the files it keeps,
// each with its SHA-256 as integrity metadata. The page (index.html) is kept
// as './', the address it is served at. The *.wasm.js files are not kept:
// only a page opened from a file loads them, and there is no service worker.
//
// Usage: node web/stamp_service_worker.js <built page folder>
'use strict';
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');

const ServiceWorker = 'service-worker.js';
const Unstamped = "const Build = { version: '', files: {} };";

// The folder's files below it, as '/'-separated paths, sorted.
function filesIn(dir, prefix = '') {
    return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => entry.isDirectory()
        ? filesIn(path.join(dir, entry.name), `${prefix}${entry.name}/`)
        : [`${prefix}${entry.name}`]).sort();
}

// Stamps DIR's service worker; returns the build's name.
function stamp(dir) {
    const template = fs.readFileSync(path.join(__dirname, ServiceWorker), 'utf8');
    if (template.split(Unstamped).length !== 2) {
        throw new Error(`${ServiceWorker}: not exactly one line ${Unstamped}`);
    }
    const version = crypto.createHash('sha256').update(template);
    const files = {};
    for (const file of filesIn(dir).filter((name) => name !== ServiceWorker)) {
        const bytes = fs.readFileSync(path.join(dir, file));
        const digest = crypto.createHash('sha256').update(bytes).digest();
        version.update(`${file}\0${digest.toString('hex')}\n`);
        if (file.endsWith('.wasm.js')) continue;
        files[file === 'index.html' ? './' : file] = `sha256-${digest.toString('base64')}`;
    }
    const build = { version: version.digest('hex').slice(0, 16), files };
    const line = `const Build = ${JSON.stringify(build, null, 4)};`;
    fs.writeFileSync(path.join(dir, ServiceWorker), template.replace(Unstamped, () => line));
    return build.version;
}

if (require.main === module) {
    const version = stamp(process.argv[2]);
    console.log(`stamped ${path.join(process.argv[2], ServiceWorker)}: build ${version}`);
}

module.exports = { stamp };
