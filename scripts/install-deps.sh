#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent: apt-get runs only when a package is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgmp-dev libmpfr-dev libpcre2-dev libre2-dev libicu-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-dejavu-extra
  clang libclang-rt-14-dev
  python3
  python3-sympy
  libimgui-dev libstb-dev libglfw3-dev libpng-dev
  librsvg2-dev libcairo2-dev libpango1.0-dev libfontconfig-dev libfreetype-dev
  xvfb xauth libgl1-mesa-dri x11-apps imagemagick
  x11-utils
  libx11-dev
  dbus-daemon libglib2.0-dev
  xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: need root or sudo" >&2; exit 1; }
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
