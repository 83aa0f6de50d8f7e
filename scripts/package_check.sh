#!/usr/bin/env bash
# Builds the Debian package and installs it on a clean Debian root made with debootstrap (Debian's own
# packages, no container images), then checks that the programs run there and that the collector's
# systemd unit names an installed program. Needs root and the Debian mirror.
#
#   scripts/package_check.sh [BUILD_DIR]
#
# VORAX_DEBOOTSTRAP_CACHE: a debootstrap tarball to unpack from instead of downloading the base
# system again (made on the first run when the variable names a file that does not exist yet).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
suite=bookworm
mirror=${VORAX_DEBIAN_MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" -eq 0 ] || { echo "package_check: run as root (debootstrap and chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap
command -v dpkg-shlibdeps >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q dpkg-dev

cmake --build "$build"
rm -f "$build"/vorax_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/vorax_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Installed-Size Depends

root=$(mktemp -d /var/tmp/vorax-root.XXXXXX)
cleanup() {
  for m in "$root/proc" "$root/dev/pts" "$root/dev"; do mountpoint -q "$m" && umount -l "$m"; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

cache=${VORAX_DEBOOTSTRAP_CACHE:-}
if [ -n "$cache" ] && [ ! -f "$cache" ]; then
  debootstrap --variant=minbase --make-tarball="$cache" "$suite" "$root/tb" "$mirror"
  rm -rf "$root/tb"
fi
if [ -n "$cache" ]; then
  debootstrap --variant=minbase --unpack-tarball="$cache" "$suite" "$root" "$mirror" >/dev/null
else
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >/dev/null
fi
echo "clean root: $root ($(du -sh "$root" | cut -f1))"

mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

in_root apt-get update -q
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./tmp/$(basename "$deb")"

fail=0
check() {
  if "$@"; then echo "ok: ${*}"; else echo "FAILED: ${*}" >&2; fail=1; fi
}
echo "--- vorax-collector --help"
check in_root vorax-collector --help
echo "--- Dedado --help"
check in_root Dedado --help
echo "--- vorax --help"
check in_root env QT_QPA_PLATFORM=offscreen vorax --help
echo "--- vorax-panelsim --help"
check in_root vorax-panelsim --help

unit=$(ls "$root"/usr/lib/systemd/system/vorax-collector.service "$root"/lib/systemd/system/vorax-collector.service 2>/dev/null | head -1 || true)
check test -n "$unit"
exec_path=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
echo "unit: ${unit#"$root"}  ExecStart=$exec_path"
check test -x "$root$exec_path"
check in_root test -x "$exec_path"
for f in /usr/share/vorax/help/vorax/index.html /usr/share/vorax/help/Dedado/index.html \
         /usr/share/applications/vorax.desktop /usr/share/applications/Dedado.desktop \
         /usr/share/icons/hicolor/48x48/apps/vorax.png /usr/share/icons/hicolor/48x48/apps/Dedado.png \
         /usr/share/man/man1/vorax.1 /usr/share/man/man1/Dedado.1 /usr/share/man/man8/vorax-collector.8 \
         /usr/share/man/man1/vorax-panelsim.1; do
  check test -f "$root$f"
done
check in_root getent group vorax
check in_root test -d /var/lib/vorax
if [ "$fail" -ne 0 ]; then
  echo "package_check: FAILED" >&2
  exit 1
fi
echo "package_check: the package installs on a clean $suite root and its programs run"
