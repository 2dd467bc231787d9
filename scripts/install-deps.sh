#!/usr/bin/env bash
# Installs every Debian package Quarnel needs to build, run and test.
# Does nothing when all of them are present already.
set -euo pipefail

packages=(
  g++ make cmake pkg-config ccache
  qt6-base-dev qt6-serialport-dev qtkeychain-qt6-dev libxcb1-dev
  libsqlitecpp-dev libsqlite3-dev libcurl4-openssl-dev
  libgtest-dev googletest
  socat python3 python3-aiosmtpd poppler-utils sqlite3
  fonts-dejavu-core locales
  xvfb openbox x11-utils x11-xkb-utils xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
