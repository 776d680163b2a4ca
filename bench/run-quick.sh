#!/usr/bin/env bash
# Builds every benchmark and runs its quick mode: the C++ ones (bench_*) and the scripts
# bench/<name>/<name>.py. They print ratios against references measured in the same run; this
# script fails only when a benchmark cannot be built or run, never on timing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NUBBLY_BENCH_BUILD:-build-bench}/project
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUBBLY_BUILD_BENCH=ON \
  -DNUBBLY_BUILD_GTK=OFF -DNUBBLY_BUILD_PAGE=OFF -DNUBBLY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

status=0
for exe in "$build"/bench/bench_*; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe") --quick"
  "$exe" --quick || status=1
done
for script in bench/*/*.py; do
  name=$(basename "$script" .py)
  [ "$name" = "$(basename "$(dirname "$script")")" ] || continue
  echo "== $script --quick"
  python3 "$script" --quick || status=1
done
exit $status
