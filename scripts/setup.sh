#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need; quick when they are there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libsdl2-mixer-dev libsdl2-image-dev libphysfs-dev libpng-dev
  libfreetype-dev fonts-dejavu-core lame zip libtbb-dev parallel
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xfonts-base xdotool x11-utils imagemagick xclip
  dpkg-dev file lintian desktop-file-utils man-db
  clang-14 libclang-rt-14-dev llvm-14
  g++-aarch64-linux-gnu qemu-user
)
if [ "${1:-}" = "--runtime-only" ]; then :; fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# libpng and oneTBB for arm64 beside the build machine's own, for the aarch64 cross build
# (scripts/arm_check.sh).
arm=()
for p in libpng-dev:arm64 libtbb-dev:arm64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || arm+=("$p")
done
if [ ${#arm[@]} -gt 0 ]; then
  echo "Installing: ${arm[*]}"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx arm64 || dpkg --add-architecture arm64
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${arm[@]}"
fi
