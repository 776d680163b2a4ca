#!/usr/bin/env bash
# Installs everything the build, the program and the tests need on Debian 12 (run as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev libpng-dev
  libayatana-appindicator3-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev clang-19 libclang-rt-19-dev mingw-w64
  xvfb xauth openbox picom xdotool wmctrl x11-utils imagemagick trayer dbus dbus-x11 strace
  kwin-x11
  webkit2gtk-driver librsvg2-bin shared-mime-info desktop-file-utils xdg-utils
  libfile-mimeinfo-perl python3 ca-certificates librsvg2-common
  x11-xserver-utils xserver-xorg-core xserver-xorg-video-dummy pcmanfm libxtst6
  kwin-x11 mutter marco mate-settings-daemon-common
  nodejs npm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# libfile-mimeinfo-perl: without a desktop environment, xdg-open finds the type of a file with
# its `mimetype` tool, which reads the user's MIME database; without it, libmagic decides and
# never knows a pet file.
# librsvg2-common: GTK's theme draws its menu check marks and other symbols from SVG files,
# which need this pixbuf loader; GTK only recommends it, and recommends are not installed.
# pcmanfm: the end-to-end tests drop a pet file from a real file manager's drag; libxtst6: they
# watch the drag's messages through the X server's RECORD extension.
# kwin-x11, mutter, marco: the window managers of KDE, GNOME and MATE, for the tests of where
# pets come up; marco will not start without the mouse settings of mate-settings-daemon-common.
# Node.js: Debian 12's nodejs (18.20) and npm serve. A Node from elsewhere already on PATH is
# used instead if the page's tools (Vite 6, Vitest 3) declare it: 18.x, 20.x or 22 and later.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
  case $(node -p 'process.versions.node.split(".")[0]') in
    18 | 20 | 2[2-9] | [3-9][0-9]) ;;
    *)
      echo "install-deps: the page's tools need Node 18, 20 or 22 and later; $(command -v node) is $(node --version)" >&2
      exit 1
      ;;
  esac
fi
read -r -a missing <<<"${missing[*]}"
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
