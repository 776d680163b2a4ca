#!/usr/bin/env bash
# Runs the end-to-end tests against the built program (build/nubbly-pet or $NUBBLY_BIN).
# Arguments select tests by name fragment. Prints one line per test and "N passed, M failed".
set -euo pipefail
cd "$(dirname "$0")/../.."
export NUBBLY_BIN=${NUBBLY_BIN:-$PWD/build/nubbly-pet}
export NUBBLY_PROBE_BIN=${NUBBLY_PROBE_BIN:-$(dirname "$NUBBLY_BIN")/tests/e2e/shell_probe}
if [ ! -x "$NUBBLY_BIN" ]; then
  echo "no program at $NUBBLY_BIN: build it first (scripts/build.sh)" >&2
  exit 1
fi
exec python3 tests/e2e/run.py "$@"
