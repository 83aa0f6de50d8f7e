#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need (skipped when present).
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config
          libsqlite3-dev sqlite3 libgtest-dev libgmock-dev
          qt6-base-dev qt6-multimedia-dev libgl-dev
          libqt6printsupport6 poppler-utils
          qt6-translations-l10n
          xvfb xauth
          openbox x11-utils   # the window tests under a real window manager (tests/gui/wm)
          libpq-dev postgresql
          libsystemd-dev)     # the collector's notifications to systemd (sd_notify)
# The style and static checks: scripts/format.sh, scripts/tidy.sh.
packages+=(clang-format-14 clang-tidy-14)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
