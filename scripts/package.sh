#!/usr/bin/env bash
# Builds the Debian package ornalis2_VERSION_amd64.deb in the build folder from a Release build
# with CPack.
#   bash scripts/package.sh [BUILD_FOLDER]          builds the package (default folder: build)
#   bash scripts/package.sh --check [BUILD_FOLDER]  also unpacks it with dpkg-deb -x into a
#       temporary root, runs the unpacked program's --render there with HOME in a temporary
#       folder, and prints lintian's report (errors fail)
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
build=${1:-build}

# A new build folder needs no tests; an existing one keeps its settings.
options=()
[ -f "$build/CMakeCache.txt" ] || options+=(-DORN_TESTS=OFF)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >"cpack.log" 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
case $build in /*) ;; *) build=$PWD/$build ;; esac
package=$build/ornalis2_${version}_$(dpkg --print-architecture).deb
[ -f "$package" ] || { echo "cpack made no $package" >&2; exit 1; }
echo "package: $package"
dpkg-deb -f "$package"
# dpkg-shlibdeps found the libraries the program needs.
dpkg-deb -f "$package" Depends | grep -q libsdl2 || { echo "the package depends on nothing" >&2; exit 1; }
[ "$check" = 1 ] || exit 0

work=$(mktemp -d /tmp/orn-package-XXXXXX)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$package" "$work/root"
mkdir -p "$work/home" "$work/out"
# From another folder, with the user's files in a temporary home: the unpacked layout works.
(cd "$work/out" && env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$work/home" \
  "$work/root/usr/bin/ornalis2" --render 101,202,303,404,200000,0 --out picture.png --size 256 256)
[ -s "$work/out/picture.png" ] || { echo "the unpacked program wrote no picture" >&2; exit 1; }
echo "the unpacked program rendered $(stat -c %s "$work/out/picture.png") bytes of PNG"
echo "lintian:"
# lintian prints every finding, down to pedantic ones; only errors fail.
if ! lintian --display-info --pedantic "$package"; then
  echo "lintian reports errors" >&2
  exit 1
fi
echo "lintian: no errors"
