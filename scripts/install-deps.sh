#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Linkfold need.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3 clang-format clang-tidy
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev fonts-dejavu-core fonts-liberation2
  dbus-daemon dbus-bin desktop-file-utils appstream lintian
  xvfb xauth x11-utils xdotool imagemagick
  aria2 lighttpd lighttpd-mod-openssl lighttpd-mod-deflate openssl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libicu-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
