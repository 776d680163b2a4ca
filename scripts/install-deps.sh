#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12 (run as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev libpng-dev
  libayatana-appindicator3-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-19 libclang-rt-19-dev mingw-w64
  xvfb xauth openbox picom xdotool wmctrl x11-utils imagemagick trayer dbus dbus-x11
  webkit2gtk-driver librsvg2-bin shared-mime-info desktop-file-utils xdg-utils
  x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js may come from elsewhere than Debian; any node >= 18 with npm serves.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]}"
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
