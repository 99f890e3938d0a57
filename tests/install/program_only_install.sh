#!/usr/bin/env bash
# Installing after building the program alone, as scripts/run.sh builds it: a fresh build folder
# configured like the given one (same generator, build type and compiler launcher, so ccache
# makes it quick), `cmake --build --target ornalis2`, then `cmake --install` into a temporary
# prefix must succeed and leave the program with its icons and the window's icon among the assets.
# Usage: program_only_install.sh BUILD_FOLDER SOURCE_FOLDER
set -u
build=${1:?usage: program_only_install.sh BUILD_FOLDER SOURCE_FOLDER}
source_dir=${2:?usage: program_only_install.sh BUILD_FOLDER SOURCE_FOLDER}
work=$(mktemp -d /tmp/orn-program-only-XXXXXX) || { echo "FAIL: cannot make a work folder" >&2; exit 1; }
# Beside the given build folder: at the same depth, the compiler sees the same relative paths
# under ccache's base folder and the build's cached objects are found.
small=$(cd "$build/.." && pwd)/$(basename "$build")-program-only
trap 'rm -rf "$work" "$small"' EXIT
rm -rf "$small"

cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
settings=(-G "$(cached CMAKE_GENERATOR)" -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DORN_TESTS=OFF)
for launcher in CMAKE_CXX_COMPILER_LAUNCHER CMAKE_C_COMPILER_LAUNCHER; do
    value=$(cached $launcher)
    [ -z "$value" ] || settings+=(-D$launcher="$value")
done

cmake -S "$source_dir" -B "$small" "${settings[@]}" >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log" >&2; echo "FAIL: configuring the program-only build" >&2; exit 1; }
cmake --build "$small" --target ornalis2 -j2 >"$work/build.log" 2>&1 \
    || { tail -30 "$work/build.log" >&2; echo "FAIL: building the program alone" >&2; exit 1; }
prefix=$work/prefix
cmake --install "$small" --prefix "$prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log" >&2; echo "FAIL: cmake --install after a program-only build" >&2; exit 1; }

failures=0
for file in bin/ornalis2 share/ornalis2/Graphics.paq share/ornalis2/icon.png share/man/man6/ornalis2.6 \
            share/icons/hicolor/48x48/apps/ornalis2.png share/icons/hicolor/128x128/apps/ornalis2.png \
            share/icons/hicolor/256x256/apps/ornalis2.png; do
    [ -s "$prefix/$file" ] || { echo "FAIL: $file is not installed" >&2; failures=$((failures + 1)); }
done
[ $failures -eq 0 ] || exit 1
echo "installed after building the program alone: $(find "$prefix" -type f | wc -l) files"
