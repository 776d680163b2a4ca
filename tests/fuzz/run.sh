#!/usr/bin/env bash
# Builds every libFuzzer target (*_fuzz) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# in build-fuzz/ and runs each for FUZZ_SECONDS (default 20). Exits non-zero on any crash.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}
# The fuzz preset: clang 19 (the first Debian clang whose C++23 mode gives libstdc++ 12's
# std::expected), the sanitizers and libFuzzer's instrumentation, warnings as errors.
cmake --preset fuzz -B "$build" >/dev/null
mapfile -t fuzzers < <(cmake --build "$build" --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzz\):.*/\1/p')
[ "${#fuzzers[@]}" -gt 0 ] || { echo "no fuzz targets"; exit 1; }
cmake --build "$build" --target "${fuzzers[@]}"

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Readable stacks in crash reports.
if command -v llvm-symbolizer-19 >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-19)
fi
for name in "${fuzzers[@]}"; do
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  echo "== $name for ${seconds} s"
  "$build/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/$name-" "$work" "${seeds[@]}"
done
