#!/usr/bin/env bash
# Installs the Debian package with apt on a fresh Debian 12 (a debootstrap
# chroot) and renders a library model with the installed quillon-render, to
# show that the package's dependencies are complete. Heavy (a few hundred MB
# downloaded, minutes of work): run by hand as root, never from ctest or CI.
#
#   packaging/test-in-debian-chroot.sh [PACKAGE.deb] [CHROOT_DIR]
#
# PACKAGE.deb defaults to the newest in build/packages (scripts/package makes
# it); CHROOT_DIR to /var/tmp/quillon-bookworm, made once and reused (delete
# it for a fresh system). The Debian mirror is the first one this machine's
# apt uses, or QUILLON_DEBIAN_MIRROR. The picture is copied to
# chroot-render.png beside the package.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:-$(ls -1t "$here"/build/packages/quillon_*.deb 2>/dev/null | head -n 1)}"
root="${2:-/var/tmp/quillon-bookworm}"
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "no package: run scripts/package first or name one" >&2
  exit 1
fi
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

mirror="${QUILLON_DEBIAN_MIRROR:-}"
if [ -z "$mirror" ]; then
  mirror="$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs: *\([^ ]*\/debian\)$/\1/p' | head -n 1)"
fi
if [ -z "$mirror" ]; then
  mirror="$(sed -n 's/^deb \(\[[^]]*\] \)\?\([^ ]*\/debian\) .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)"
fi
[ -n "$mirror" ] || { echo "no Debian mirror found; set QUILLON_DEBIAN_MIRROR" >&2; exit 1; }

command -v debootstrap >/dev/null || apt-get install -y -q --no-install-recommends debootstrap

if [ ! -f "$root/.quillon-base" ]; then
  rm -rf "$root"
  echo "== debootstrap bookworm from $mirror into $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
  touch "$root/.quillon-base"
fi

cleanup() { umount "$root/proc" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"

echo "== quillon-render in the fresh system"
in_root quillon-render --version
in_root quillon-render --model "Vista Box" -o /tmp/chroot-render.png --size 256x256 --quiet
out="$(dirname "$deb")/chroot-render.png"
cp "$root/tmp/chroot-render.png" "$out"
size="$(od -An -tu1 -j16 -N8 "$out" | awk '{print $3*256+$4 "x" $7*256+$8}')"
echo "rendered $out ($size)"
[ "$size" = "256x256" ] || { echo "unexpected picture size $size" >&2; exit 1; }

echo "== desktop integration registered by the triggers"
in_root sh -c 'grep -l "x-quillon-preset" /usr/share/mime/globs2 /usr/share/applications/mimeinfo.cache 2>/dev/null || true'
in_root dpkg -s quillon | sed -n 's/^\(Status\|Version\):/  &/p'
echo "OK: the package installs with apt on Debian 12 and renders"
