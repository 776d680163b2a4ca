#!/usr/bin/env bash
# The page's tests: its build, ESLint over its sources, Vitest for the pure modules, then the page
# in WebKitGTK (MiniBrowser over WebDriver, under Xvfb) against a fake host. Ends with
# "N passed, M failed".
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
out="${PAGE_TEST_OUT:-$root/build-page}"
mkdir -p "$out"
cd "$root/page"

if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund || { echo "0 passed, 1 failed"; exit 1; }
fi
npm run build || { echo "0 passed, 1 failed"; exit 1; }
# A lint finding (an error or a warning) is one failure; the tests still run.
npm run lint
lint_status=$?

rm -f "$out/vitest.json" "$out/engine.json"
npx vitest run --reporter=default --reporter=json --outputFile.json="$out/vitest.json"
node "$here/engine/run-engine.js" "$out/engine.json" "$out/screenshots"
engine_status=$?

node --input-type=module - "$out/vitest.json" "$out/engine.json" "$engine_status" "$lint_status" <<'JS'
import { existsSync, readFileSync } from 'node:fs';
const [vitestFile, engineFile, engineStatus, lintStatus] = process.argv.slice(2);
let passed = 0;
let failed = lintStatus === '0' ? 0 : 1;
if (existsSync(vitestFile)) {
  const report = JSON.parse(readFileSync(vitestFile, 'utf8'));
  passed += report.numPassedTests;
  failed += report.numFailedTests + (report.success ? 0 : report.numFailedTests === 0 ? 1 : 0);
} else failed += 1;
if (existsSync(engineFile)) {
  const counts = JSON.parse(readFileSync(engineFile, 'utf8'));
  passed += counts.passed;
  failed += counts.failed;
} else failed += 1;
if (engineStatus !== '0' && failed === 0) failed = 1;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
JS
