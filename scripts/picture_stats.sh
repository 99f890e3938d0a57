#!/usr/bin/env bash
# How pictures come out as a person meets them: fresh random recipes each run (a seed option
# repeats a run), rendered at the window's size (960x960) at several depths, both with the part
# scale fitted at the end of growth (as N grows a screen) and with the part scale of the
# 20,000-item picture kept (as TAB grows it further). Per picture: mean luma, luma of the
# brightest thousandth (p99.9), share of pixels at luma 250 or more; per depth and path the
# goals: no p99.9 under 150, median p99.9 at least 200, at most one picture with more than 10%
# of its pixels at 250 or more, none black.
# Usage: bash scripts/picture_stats.sh [--seed N] [--recipes N] [--deep N] [--depths "D ..."]
#                                      [--size S] [PATH/TO/ornalis2]
#   --seed N     the run's seed (printed by every run; default: drawn from /dev/urandom)
#   --recipes N  recipes per depth (default 40)
#   --deep N     recipes at the deepest depth (default: all); it takes seconds a picture
#   --depths     item counts (default "20000 300000 3000000 16777216")
#   Without a program it builds one in build-stats (Release) and measures that. The part scale
#   to keep is read from the program's --render report; a program that does not report it (an
#   older build) takes it from ORN_FIT_PROGRAM. The pictures are kept in
#   ${PICTURE_DIR:-/tmp/orn-picture-stats}, with recipes.txt listing the lines.
set -euo pipefail
cd "$(dirname "$0")/.."
seed=""
recipes=40
deep=""
depths="20000 300000 3000000 16777216"
size=960
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seed) seed=$2; shift 2 ;;
    --recipes) recipes=$2; shift 2 ;;
    --deep) deep=$2; shift 2 ;;
    --depths) depths=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) program=$1; shift ;;
  esac
done
[ -n "$seed" ] || seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
[ -n "$deep" ] || deep=$recipes
build=${ORN_STATS_BUILD:-build-stats}
if [ ! -x "$build/tools/picture_stats" ] || [ -z "$program" ]; then
  [ "$(id -u)" -eq 0 ] && bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_TESTS=OFF >/dev/null
  cmake --build "$build" --target ornalis2 assets picture_stats >/dev/null
fi
program=${program:-$build/bin/ornalis2}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
fitter=${ORN_FIT_PROGRAM:-$program}
out=${PICTURE_DIR:-/tmp/orn-picture-stats}
mkdir -p "$out"
rm -f "$out"/pic_*.png "$out/recipes.txt"
echo "seed $seed, $recipes recipes ($deep at the deepest depth), depths $depths, ${size}x$size"

# Recipe seeds, each from 1 to 10^9 as the program draws them, from a hash of the run's seed and
# the seed's place: independent of each other (successive values of a linear congruential
# sequence are not: they gave every recipe the same part count).
count=0
next_seed() {
  count=$((count + 1))
  value=$((0x$(printf '%s-%s' "$seed" "$count" | sha256sum | cut -c1-8) % 1000000000 + 1))
}
deepest=${depths##* }
render() {  # line file: renders, prints the part scale the picture was painted with
  local report
  report=$("$1" --render "$2" --out "$3" --size "$size" "$size") || { echo "cannot render $2" >&2; exit 1; }
  sed -n 's/.*part scale \([0-9.]*\).*/\1/p' <<<"$report"
}
for i in $(seq -w 1 "$recipes"); do
  seeds=""
  for _ in 1 2 3 4; do
    next_seed
    seeds="$seeds$value,"
  done
  # The part scale the 20,000-item picture is fitted with, which TAB keeps.
  kept=$(render "$fitter" "${seeds}20000,0.000000" "$out/fit.png")
  [ -n "$kept" ] || { echo "$fitter does not report the part scale: set ORN_FIT_PROGRAM" >&2; exit 2; }
  for depth in $depths; do
    [ "$depth" = "$deepest" ] && [ "$((10#$i))" -gt "$deep" ] && continue
    line="${seeds}${depth},0.000000"
    echo "fit_${depth}_$i $line" >>"$out/recipes.txt"
    render "$program" "$line" "$out/pic_fit_${depth}_$i.png" >/dev/null
    if [ "$depth" != 20000 ]; then
      line="${seeds}${depth},$kept"
      echo "tab_${depth}_$i $line" >>"$out/recipes.txt"
      render "$program" "$line" "$out/pic_tab_${depth}_$i.png" >/dev/null
    fi
  done
done
rm -f "$out/fit.png"
echo "recipes: $out/recipes.txt"
for depth in $depths; do
  for path in fit tab; do
    [ "$path" = tab ] && [ "$depth" = 20000 ] && continue
    "$build/tools/picture_stats" --group "$path $depth" "$out"/pic_${path}_${depth}_*.png
  done
done
