// SPDX-License-Identifier: MIT
// Running a script's table of cases: each reported as ok or FAIL with its
// label, every case run, exit code 1 if any failed.
'use strict';

async function runCases(cases) {
    let failures = 0;
    for (const [label, run] of cases) {
        try {
            await run();
            console.log(`ok   ${label}`);
        } catch (failure) {
            ++failures;
            console.log(`FAIL ${label}: ${failure.message}`);
        }
    }
    if (failures > 0) {
        console.log(`${failures} of ${cases.length} cases failed`);
        process.exitCode = 1;
    }
}

// Runs a script's async main; a failure outside the cases also fails it.
function runMain(main) {
    main().catch((failure) => {
        console.error(failure);
        process.exit(1);
    });
}

module.exports = { runCases, runMain };
