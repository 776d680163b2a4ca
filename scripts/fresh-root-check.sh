#!/usr/bin/env bash
# Runs the README's two commands (scripts/run.sh, then scripts/test.sh) as root in a Debian 12
# root that nothing has touched: a minimal bookworm root made by debootstrap from this machine's
# own apt sources, kept as a pristine tarball in a cache folder outside the repository, and
# unpacked afresh for every check. The root gets only what every installed Debian has and a
# minimal root lacks (/etc/hosts, a resolver), plus this machine's trust store and npm settings
# so that it reaches the package registries as this machine does. The committed HEAD is cloned
# into it; uncommitted changes are not checked. Run as root; takes tens of minutes.
#   NUBBLY_FRESH_ROOT_CACHE  cache folder (default /var/cache/nubbly-fresh-root)
#   NUBBLY_FRESH_ROOT_REBUILD=1  make the pristine root again
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cache=${NUBBLY_FRESH_ROOT_CACHE:-/var/cache/nubbly-fresh-root}
pristine=$cache/bookworm-minbase.tar
root=$cache/root
logs=$cache/logs

[ "$(id -u)" = 0 ] || { echo "fresh-root-check: run as root" >&2; exit 1; }
case $cache/ in "$repo"/*) echo "fresh-root-check: the cache must be outside the repository" >&2; exit 1 ;; esac

if ! command -v debootstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends debootstrap
fi

# The Debian archive this machine installs from: the URI of the deb822 stanza serving bookworm.
mirror=$(awk -v RS= '/(^|\n)Suites:([^\n]*[ \t])?bookworm([ \t\n]|$)/ {
  if (match($0, /(^|\n)URIs:[ \t]*[^ \t\n]+/)) { s = substr($0, RSTART, RLENGTH); sub(/.*URIs:[ \t]*/, "", s); print s; exit }
}' /etc/apt/sources.list.d/*.sources)
[ -n "$mirror" ] || { echo "fresh-root-check: no bookworm URI in /etc/apt/sources.list.d/*.sources" >&2; exit 1; }

mkdir -p "$cache" "$logs"
if [ ! -f "$pristine" ] || [ "${NUBBLY_FRESH_ROOT_REBUILD:-}" = 1 ]; then
  echo "== making a minimal bookworm root from $mirror"
  building=$cache/building
  rm -rf "$building"
  debootstrap --variant=minbase bookworm "$building" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
    { tail -n 30 "$logs/debootstrap.log" >&2; exit 1; }
  # The same apt sources as this machine (bookworm, its updates and security).
  rm -f "$building/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/*.sources "$building/etc/apt/sources.list.d/"
  rm -rf "$building"/var/cache/apt/archives/*.deb "$building"/var/lib/apt/lists/*
  tar -C "$building" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
  rm -rf "$building"
fi

mounted=()
cleanup() {
  local status=$? pid i
  # Whatever the commands left running inside the root holds its mounts: end it.
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "$pid" 2>/dev/null || true
  done
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if grep -q " $root" /proc/mounts; then
  echo "fresh-root-check: something is still mounted under $root; unmount it first" >&2
  exit 1
fi
echo "== unpacking a fresh copy of the pristine root into $root"
rm -rf "$root"
mkdir -p "$root"
tar -C "$root" -xf "$pristine"

mount_into() { # type-or-bind source target
  if [ "$1" = bind ]; then mount --bind "$2" "$root$3"; else mount -t "$1" "$2" "$root$3"; fi
  mounted+=("$root$3")
  mount --make-private "$root$3"
}
# The root is made a mount point of its own, as a booted system's is; WebKit's sandbox
# (bubblewrap) cannot set up its namespace in a root that is not one.
mount --bind "$root" "$root"
mounted+=("$root")
mount --make-private "$root"
mount_into proc proc /proc
mount_into sysfs sysfs /sys
mount_into bind /dev /dev
mount_into bind /dev/pts /dev/pts
mount_into tmpfs shm /dev/shm
# Downloaded packages are kept between checks to save time; what is installed is not.
mkdir -p "$cache/apt-archives"
mount_into bind "$cache/apt-archives" /var/cache/apt/archives

printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/etc/ssl/certs"
cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
# A second copy that installing ca-certificates in the root does not rewrite.
cp /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/host-ca-certificates.crt"
[ -f "$HOME/.npmrc" ] && cp "$HOME/.npmrc" "$root/root/.npmrc"
# Services that packages would start belong to a booted machine, not to this root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d" && chmod 755 "$root/usr/sbin/policy-rc.d"

# git is not in a fresh root: clone here, the committed HEAD only.
git clone --quiet --no-hardlinks "$repo" "$root/root/nubbly-pet"
git -C "$root/root/nubbly-pet" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"
echo "== checking $(git -C "$repo" log -1 --format='%h %s')"

inside() { # log-name command...
  local name=$1 start end status=0
  shift
  start=$(date +%s)
  { env -i HOME=/root TERM="${TERM:-dumb}" PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    NODE_EXTRA_CA_CERTS=/etc/ssl/host-ca-certificates.crt \
    ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    ${HTTP_PROXY:+HTTP_PROXY=$HTTP_PROXY} ${HTTPS_PROXY:+HTTPS_PROXY=$HTTPS_PROXY} \
    ${no_proxy:+no_proxy=$no_proxy} ${NO_PROXY:+NO_PROXY=$NO_PROXY} \
    chroot "$root" /bin/bash -c 'cd /root/nubbly-pet && "$@"' bash "$@" 2>&1 | tee "$logs/$name.log"; } &
  # Waited for in the background so that a signal reaches the cleanup at once.
  wait "$!" || status=$?
  end=$(date +%s)
  echo "== $* exited $status after $(((end - start) / 60)) min $(((end - start) % 60)) s (log: $logs/$name.log)" |
    tee -a "$logs/times.txt"
  return "$status"
}
echo "== $(date -u '+%F %T') UTC" >>"$logs/times.txt"
inside run bash scripts/run.sh
inside test bash scripts/test.sh
echo "== both commands passed in the fresh root"
