#!/usr/bin/env bash
# Builds the programs and the Debian package and checks it: lintian without errors (its warnings are
# listed), the services' units with systemd-analyze (verify clean, an exposure of at most 2.5), then
# installs it on a clean Debian root made with debootstrap (Debian's own packages, no container
# images), checks that the programs run there and that the collector's systemd unit names an
# installed program, and upgrades the package over itself and removes it, checking what the
# maintainer scripts asked of systemd. Needs root and the Debian mirror.
#
# In the root systemd does not run: a stand-in "systemctl" (first in the maintainer scripts' PATH,
# with /run/systemd/system present as on a booted system) writes down every call, which is what is
# checked: a fresh install only reloads systemd and starts nothing, an upgrade reloads and restarts
# a running collector (try-restart, through deb-systemd-invoke), a removal stops it and reloads.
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
command -v lintian >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q lintian
command -v systemd-analyze >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q systemd

# Only what the package holds: the programs, the icons and the changelog (not the tests).
cmake --build "$build" --target vorax Dedado VoraxTisk vorax-collector vorax-panelsim vorax_icon_files vorax_man_pages \
  vorax_changelog
rm -f "$build"/vorax_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/vorax_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Installed-Size Depends Recommends Description

fail=0
check() {
  if "$@"; then echo "ok: ${*}"; else echo "FAILED: ${*}" >&2; fail=1; fi
}

# The description's lines are lines, not a CMake list.
echo "--- control"
check test -z "$(dpkg-deb --field "$deb" Description | grep -F ';')"
field_has() { grep -qw -- "$2" <<<"$(dpkg-deb --field "$deb" "$1")"; }
check field_has Recommends libpq5
check field_has Depends libsystemd0

echo "--- lintian"
lintian_out=$(mktemp)
lintian --tag-display-limit 0 --display-info --show-overrides "$deb" >"$lintian_out" 2>&1 || true
sed 's/^/lintian: /' "$lintian_out"
check test "$(grep -c '^E: ' "$lintian_out" || true)" -eq 0
echo "lintian: $(grep -c '^E: ' "$lintian_out" || true) errors, $(grep -c '^W: ' "$lintian_out" || true) warnings"
rm -f "$lintian_out"

# The units as the package installs them, checked beside the package's own files: ExecStart= and the
# manual page point into the unpacked package (systemd-analyze verify looks for both).
echo "--- systemd-analyze"
unpacked=$(mktemp -d /var/tmp/vorax-deb.XXXXXX)
units_dir=$(mktemp -d /var/tmp/vorax-units.XXXXXX)
dpkg-deb -x "$deb" "$unpacked"
units=$(cd "$unpacked" && ls usr/lib/systemd/system/*.service 2>/dev/null || true)
check test -n "$units"
for u in $units; do
  name=$(basename "$u")
  sed "s|^ExecStart=/|ExecStart=$unpacked/|" "$unpacked/$u" >"$units_dir/$name"
  check env MANPATH="$unpacked/usr/share/man" systemd-analyze verify "$units_dir/$name"
  exposure=$(systemd-analyze security --offline=yes "$unpacked/$u" 2>/dev/null |
             sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "$name: exposure $exposure"
  check awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 2.5) }'
done
rm -rf "$unpacked" "$units_dir"

# What the stand-in systemctl was asked, one call a line.
calls_have() { grep -qF -- "$1" <<<"$(calls)"; }
calls_lack() { ! grep -qw -- "$1" <<<"$(calls)"; }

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

calls() { cat "$root/var/log/systemctl-calls" 2>/dev/null; }
with_shim() { chroot "$root" env -i PATH=/usr/local/sbin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

in_root apt-get update -q
echo "--- install"
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./tmp/$(basename "$deb")"

echo "--- vorax-collector --help"
check in_root vorax-collector --help
echo "--- Dedado --help"
check in_root Dedado --help
echo "--- vorax --help (no display)"
check in_root vorax --help
echo "--- VoraxTisk --help (no display)"
check in_root VoraxTisk --help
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
         /usr/share/man/man1/vorax.1.gz /usr/share/man/man1/Dedado.1.gz /usr/share/man/man8/vorax-collector.8.gz \
         /usr/share/man/man1/vorax-panelsim.1.gz /usr/share/man/man1/VoraxTisk.1.gz \
         /usr/share/doc/vorax/README.md /usr/share/doc/vorax/copyright /usr/share/doc/vorax/changelog.gz \
         /usr/share/doc/vorax/examples/VORAX.INI /usr/share/doc/vorax/examples/DEDADO.INI; do
  check test -f "$root$f"
done
check in_root getent group vorax
check in_root test -d /var/lib/vorax
# The desktop entries start the programs in the station's directory.
check grep -qx 'Exec=vorax --directory /var/lib/vorax' "$root/usr/share/applications/vorax.desktop"
check grep -qx 'Exec=Dedado --directory /var/lib/vorax' "$root/usr/share/applications/Dedado.desktop"

# The maintainer scripts' calls to systemd. Its stand-in, and the directory by which the scripts
# know that systemd runs, come only now, so that no other package's scripts meet them. The package is
# purged and installed afresh: systemd reloads, nothing is started (the collector waits for its
# settings and for "systemctl enable").
echo "--- maintainer scripts and systemd"
with_shim dpkg -P vorax
mkdir -p "$root/run/systemd/system" "$root/usr/local/sbin"
cat >"$root/usr/local/sbin/systemctl" <<'SHIM'
#!/bin/sh
echo "$*" >> /var/log/systemctl-calls
exit 0
SHIM
chmod 755 "$root/usr/local/sbin/systemctl"
echo "--- fresh install"
: >"$root/var/log/systemctl-calls"
with_shim dpkg -i "/tmp/$(basename "$deb")"
echo "systemctl calls: $(calls | tr '\n' ';')"
check calls_have "daemon-reload"
check calls_lack "start"
check calls_lack "restart"

# The package over itself: systemd reloads, and a running collector is restarted with the new program.
echo "--- upgrade over itself"
: >"$root/var/log/systemctl-calls"
with_shim dpkg -i "/tmp/$(basename "$deb")"
echo "systemctl calls: $(calls | tr '\n' ';')"
check calls_have "daemon-reload"
check calls_have "try-restart vorax-collector.service"
check in_root test -x /usr/bin/vorax-collector

# Removal: the collector is stopped, systemd reloads; a purge leaves no enablement behind.
echo "--- remove"
: >"$root/var/log/systemctl-calls"
with_shim dpkg -r vorax
echo "systemctl calls: $(calls | tr '\n' ';')"
check calls_have "stop vorax-collector.service"
check calls_have "daemon-reload"
check in_root test ! -e /usr/bin/vorax-collector
with_shim dpkg -P vorax
check in_root test ! -e /var/lib/systemd/deb-systemd-helper-enabled/vorax-collector.service.dsh-also
rm -rf "$root/run/systemd"

if [ "$fail" -ne 0 ]; then
  echo "package_check: FAILED" >&2
  exit 1
fi
echo "package_check: lintian without errors, units verified and hardened, the package installs on a clean $suite root, its programs run, an upgrade restarts the collector and a removal stops it"
