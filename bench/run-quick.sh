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
# Every Google Benchmark program takes the short minimum time; those that print their own
# ratios also read NUBBLY_BENCH_QUICK.
for exe in $(find "$build/bench" -name 'bench_*' -type f -executable | sort); do
  echo "== $(basename "$exe") (quick)"
  NUBBLY_BENCH_QUICK=1 "$exe" --benchmark_min_time=0.05 || status=1
done
for script in bench/*/*.py; do
  name=$(basename "$script" .py)
  [ "$name" = "$(basename "$(dirname "$script")")" ] || continue
  echo "== $script --quick"
  python3 "$script" --quick || status=1
done
exit $status
