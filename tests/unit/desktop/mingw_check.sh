#!/usr/bin/env bash
# Compiles the Windows half of the file association and its portable logic with mingw-w64 and
# links them into a program, so the registry code is checked on every build machine.
# Usage: mingw_check.sh <x86_64-w64-mingw32-g++> <src folder> <output folder>
set -euo pipefail
cxx=${1:-x86_64-w64-mingw32-g++}
src=${2:-$(cd "$(dirname "$0")/../../../src" && pwd)}
out=${3:-$(mktemp -d)}
mkdir -p "$out"
cat >"$out/main.cpp" <<'CPP'
#include "desktop/association/file_association.h"
int main() { desktop::register_file_association(); }
CPP
"$cxx" -std=c++23 -Wall -Wextra -Werror -O1 -I"$src" \
  "$src/desktop/association/windows/windows_registry.cpp" \
  "$src/desktop/association/registry_association.cpp" \
  "$src/desktop/association/registry_value.cpp" \
  "$src/desktop/association/utf16.cpp" \
  "$src/shell/utf8.cpp" \
  "$src/desktop/association/file_association.cpp" \
  "$out/main.cpp" \
  -static -ladvapi32 -lshell32 -o "$out/association-check.exe"
echo "built $out/association-check.exe"
