#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests (plain, ASan+UBSan, TSan), the page's tests,
# the end-to-end tests of the real program under Xvfb, the fuzzers and the benchmarks' quick mode,
# then the C++ formatting. The builds are the presets of CMakePresets.json, warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh

stage() { echo; echo "==== $*"; }

# One configuration: configure, build and run its tests as its presets say; further arguments
# go to the configure step.
preset() {
  cmake --preset "$@" >/dev/null
  cmake --build --preset "$1" -j"$(nproc)"
  ctest --preset "$1" -j"$(nproc)"
}

stage "build and unit tests, and the Windows half of the association cross-compiled"
preset default -DNUBBLY_MINGW_CHECK=ON

stage "cmake --install into a staging folder"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
DESTDIR=$staging cmake --install build >/dev/null
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' build/CMakeCache.txt)
installed=$staging$prefix
app_id=app.nubblypet.NubblyPet
for file in bin/nubbly-pet share/applications/$app_id.desktop share/mime/packages/$app_id.xml \
    share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$app_id.png; do
  [ -s "$installed/$file" ] || { echo "not installed: $prefix/$file" >&2; exit 1; }
done
[ -x "$installed/bin/nubbly-pet" ] || { echo "the installed program is not executable" >&2; exit 1; }
# Errors fail it; warnings and hints are printed, and fail it here too.
report=$(desktop-file-validate "$installed/share/applications/$app_id.desktop") && [ -z "$report" ] ||
  { echo "desktop-file-validate: $report" >&2; exit 1; }
grep -qxF "Exec=$prefix/bin/nubbly-pet %f" "$installed/share/applications/$app_id.desktop" ||
  { echo "the installed entry does not start $prefix/bin/nubbly-pet" >&2; exit 1; }
# The MIME package as the system database reads it: the type comes out of it.
XDG_DATA_DIRS=$installed/share update-mime-database "$installed/share/mime"
[ -f "$installed/share/mime/application/x-nubblypet.xml" ] ||
  { echo "the installed MIME package defines no pet-file type" >&2; exit 1; }
echo "installed and valid under $prefix"

stage "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
preset asan-ubsan

stage "threaded unit tests under ThreadSanitizer"
preset tsan

# Further stages, each owned by its folder, run when present.
for script in tests/page/run.sh tests/e2e/run.sh tests/soak/run.sh tests/fuzz/run.sh bench/run-quick.sh; do
  if [ -f "$script" ]; then
    stage "$script"
    bash "$script"
  fi
done
stage "C++ formatting"
bash scripts/check-format.sh
stage "paths named in the docs"
python3 scripts/check-doc-paths.py

stage "all tests passed"
