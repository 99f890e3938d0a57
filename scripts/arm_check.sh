#!/usr/bin/env bash
# The pictures do not depend on the processor: the render-only build (ORN_RENDER_ONLY, libpng
# alone) made for x86-64 and cross-compiled for aarch64, the latter run under qemu-aarch64, paint
# a set of recipes (two to five parts, a generation of over a million items, large part scales)
# to byte-identical PNGs, which are also the bytes of the full program's --render. Prints a
# table of the recipes, their parts, items, sizes and the PNGs' SHA-256 digests; exits 1 when
# any picture differs or a render fails.
# Usage: bash scripts/arm_check.sh [FULL_BUILD_DIR]
#   FULL_BUILD_DIR (default build) gives bin/ornalis2 and the sprite images bin/pix, which the
#   aarch64 build uses too (the asset tools run on this machine); both are built when missing.
#   The render-only builds go to build-render (x86-64) and build-render-aarch64; the pictures
#   are kept in build-render-aarch64/pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
full=${1:-build}
native=build-render
cross=build-render-aarch64
jobs=$(nproc)
qemu=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
start=$SECONDS
# Wall time since an earlier reading of clock, in seconds with one decimal.
clock() { date +%s%N; }
since() { awk -v a="$1" -v b="$(clock)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }'; }

need() {
  command -v "$1" >/dev/null || { echo "arm_check: $1 is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
}
need aarch64-linux-gnu-g++
need qemu-aarch64
for p in libpng-dev:arm64 libtbb-dev:arm64; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    { echo "arm_check: $p is missing (bash scripts/setup.sh installs it)" >&2; exit 2; }
done
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

step() { echo "== $* ($((SECONDS - start)) s)"; }

step "full program and sprite images in $full"
[ -f "$full/CMakeCache.txt" ] || cmake -S . -B "$full" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$full" -j "$jobs" --target ornalis2 >/dev/null
step "render-only build, x86-64, in $native"
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_RENDER_ONLY=ON -DORN_TESTS=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$native" -j "$jobs" --target ornalis2-render test_render_only >/dev/null
step "render-only build, aarch64, in $cross"
# Built on one thread (ORN_ONE_THREAD, no oneTBB): oneTBB's worker threads never finish a loop
# under qemu's user-mode emulation here. The x86-64 programs paint on all threads, so equal digests
# also show that the number of threads changes no byte.
cmake -S . -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_RENDER_ONLY=ON -DORN_TESTS=OFF -DORN_ONE_THREAD=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" "${launcher[@]}" >/dev/null
cmake --build "$cross" -j "$jobs" --target ornalis2-render >/dev/null
file -b "$cross/bin/ornalis2-render" | grep -q "ARM aarch64" ||
  { echo "arm_check: $cross/bin/ornalis2-render is not an aarch64 program" >&2; exit 1; }

# Nothing that computes a pixel may round a product and a sum once instead of twice: neither
# program holds a fused multiply-add instruction.
step "no fused multiply-add in either program"
fused_arm=$(aarch64-linux-gnu-objdump -d "$cross/bin/ornalis2-render" | grep -cE $'\t(fmadd|fmsub|fnmadd|fnmsub|fmla|fmls)\s' || true)
fused_x86=$(objdump -d "$full/bin/ornalis2" "$native/bin/ornalis2-render" | grep -cE $'\tv?f(n)?m(add|sub)[0-9]{3}' || true)
echo "fused multiply-add instructions: aarch64 $fused_arm, x86-64 $fused_x86"
[ "$fused_arm" = 0 ] && [ "$fused_x86" = 0 ] ||
  { echo "arm_check: a program holds fused multiply-add instructions" >&2; exit 1; }

step "tests of the render-only build (x86-64), refusals of its tool on aarch64 under qemu"
(cd "$native" && ctest --output-on-failure --label-regex render_only) >"$native/render_only_tests.log" 2>&1 ||
  { cat "$native/render_only_tests.log"; echo "arm_check: the x86-64 render-only build failed its tests" >&2; exit 1; }
bash tests/render_only/refusals.sh "$cross/bin/ornalis2-render" "${qemu[@]}" >"$cross/refusals.log" 2>&1 ||
  { cat "$cross/refusals.log"; echo "arm_check: the aarch64 render-only tool failed its refusal checks" >&2; exit 1; }

# Recipe line and picture size. Items are the first generation at or past the item target.
recipes=(
  "404,2828,5252,6868,100000,0 480 480"                            # two parts, 131072 items
  "101,707,1313,1717,50000,0 480 480"                              # three parts
  "202,1414,2626,3434,60000,0 640 360"                             # four parts, a wide picture
  "707,4949,9191,12019,60000,3.0 480 480"                          # five parts
  "3333,23331,43329,56661,1000000,0 480 480"                       # 1594323 items
  "1111,7777,14443,18887,60000,8.0 720 720"                        # five parts at part scale 8
  "505,3535,6565,8585,50000,6.0 360 480"                           # three parts at part scale 6
  "665214984,163835205,153527124,124267521,32768,4.038970 960 960" # the README's line at the default size
)

pictures=$root/$cross/pictures
rm -rf "$pictures"
mkdir -p "$pictures"
different=0
# Runs one render (from the full build's bin folder, whose pix/ the render-only tools take as the
# current folder's); prints the items it painted. Its output goes to $pictures/NAME.log.
paint() {
  local name=$1 line=$2 width=$3 height=$4
  shift 4
  if ! (cd "$full/bin" && "$@" "$line" --out "$pictures/$name.png" --size "$width" "$height") \
      >"$pictures/$name.log" 2>&1; then
    echo "arm_check: rendering $line failed with $*: $(cat "$pictures/$name.log")" >&2
    exit 1
  fi
  sed -n 's/^\([0-9]*\) items painted.*/\1/p' "$pictures/$name.log"
}

step "painting ${#recipes[@]} recipes"
printf '%-56s %5s %8s %8s  %-22s %-64s %s\n' recipe parts items size build sha256 seconds
n=0
for entry in "${recipes[@]}"; do
  read -r line width height <<<"$entry"
  n=$((n + 1))
  parts=$("$full/bin/ornalis2" --describe "$line" | sed -n 's/.*"partCount":\([0-9]*\).*/\1/p')
  t=$(clock)
  items_native=$(paint "$n-x86-64" "$line" "$width" "$height" "$root/$native/bin/ornalis2-render")
  s_native=$(since "$t")
  t=$(clock)
  items_full=$(paint "$n-full" "$line" "$width" "$height" "$root/$full/bin/ornalis2" --render)
  s_full=$(since "$t")
  t=$(clock)
  items_arm=$(paint "$n-aarch64" "$line" "$width" "$height" "${qemu[@]}" "$root/$cross/bin/ornalis2-render")
  s_arm=$(since "$t")
  digest() { sha256sum "$pictures/$n-$1.png" | cut -d' ' -f1; }
  d_native=$(digest x86-64)
  d_full=$(digest full)
  d_arm=$(digest aarch64)
  verdict=identical
  if [ "$d_native" != "$d_arm" ] || [ "$d_native" != "$d_full" ] || [ "$items_native" != "$items_arm" ] ||
     [ "$items_native" != "$items_full" ]; then
    verdict="DIFFERENT"
    different=$((different + 1))
  fi
  printf '%-56s %5s %8s %8s  %-22s %-64s %s\n' "$line" "$parts" "$items_native" "${width}x$height" \
    "x86-64 render-only" "$d_native" "$s_native"
  printf '%-56s %5s %8s %8s  %-22s %-64s %s\n' "" "" "$items_full" "" "x86-64 ornalis2" "$d_full" "$s_full"
  printf '%-56s %5s %8s %8s  %-22s %-64s %s  %s\n' "" "" "$items_arm" "" "aarch64 (qemu)" "$d_arm" "$s_arm" \
    "$verdict"
done

step "done"
if [ "$different" -gt 0 ]; then
  echo "arm_check: FAILED: $different of ${#recipes[@]} recipes gave different pictures (kept in $pictures)" >&2
  exit 1
fi
echo "arm_check: all ${#recipes[@]} recipes painted byte-identical PNGs on x86-64 (render-only and full) and aarch64"
