#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests (plain, ASan+UBSan, TSan), the page's tests,
# the end-to-end tests of the real program under Xvfb, the fuzzers and the benchmarks' quick mode.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh

stage() { echo; echo "==== $*"; }

stage "build and unit tests"
BUILD_DIR=build bash scripts/build.sh -DNUBBLY_BUILD_GTK=ON -DNUBBLY_BUILD_PAGE=ON -DNUBBLY_SANITIZE=
ctest --test-dir build --output-on-failure -j"$(nproc)"

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
BUILD_DIR=build-asan bash scripts/build.sh -DNUBBLY_BUILD_GTK=OFF -DNUBBLY_BUILD_PAGE=OFF \
  -DNUBBLY_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --test-dir build-asan --output-on-failure -j"$(nproc)"

stage "threaded unit tests under ThreadSanitizer"
BUILD_DIR=build-tsan bash scripts/build.sh -DNUBBLY_BUILD_GTK=OFF -DNUBBLY_BUILD_PAGE=OFF \
  -DNUBBLY_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -L unit

# Further stages, each owned by its folder, run when present.
for script in tests/page/run.sh tests/e2e/run.sh tests/soak/run.sh tests/fuzz/run.sh bench/run-quick.sh; do
  if [ -f "$script" ]; then
    stage "$script"
    bash "$script"
  fi
done
stage "all tests passed"
