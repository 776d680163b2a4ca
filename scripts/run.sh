#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program (build/nubbly-pet). With no display it
# starts a private one (Xvfb, openbox, picom and a session bus), runs the program for a few
# seconds, saves a screenshot to the path it prints, and stops everything it started.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DNUBBLY_BUILD_GTK=ON
[ -x "$PWD/build/nubbly-pet" ] || { echo "no program at build/nubbly-pet" >&2; exit 1; }
program=$PWD/build/nubbly-pet

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

seconds=${NUBBLY_RUN_SECONDS:-8}
work=$(mktemp -d /tmp/nubbly-run-XXXXXX)
shot=${NUBBLY_SCREENSHOT:-$work/screenshot.png}
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 number <&3
exec 3>&-
export DISPLAY=:$number
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
dbus-daemon --session --nofork --address="unix:path=$work/runtime/bus" >"$work/dbus.log" 2>&1 &
pids+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/runtime/bus
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
picom --backend xrender >"$work/picom.log" 2>&1 &
pids+=($!)
sleep 1

"$program" "$@" >"$work/program.log" 2>&1 &
pids+=($!)
sleep "$seconds"
import -window root "$shot"
echo "screenshot: $shot"
echo "program output: $work/program.log"
