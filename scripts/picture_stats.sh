#!/usr/bin/env bash
# How bright new screens come out: 40 random recipes (a fixed, repeatable list of seeds) grown as
# N grows them (item target 20000, part scale 0 so the fit at the end of growth chooses), each
# rendered at 600x600, then per picture and in total: near-black pictures (mean luma < 3 of 255),
# the median mean luma, and pictures with more than half their lit pixels (luma > 8) blown out
# to white. Targets: at most 1 near-black, median at least 15, at most 2 blown out.
# Usage: bash scripts/picture_stats.sh [PATH/TO/ornalis2]
#   Without an argument it builds the program in build-stats (Release) and measures that one;
#   with one it measures the given program (its pix/ beside it), e.g. an older build.
#   The pictures are kept in ${PICTURE_DIR:-/tmp/orn-picture-stats}.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORN_STATS_BUILD:-build-stats}
if [ ! -x "$build/tools/picture_stats" ] || [ $# -eq 0 ]; then
  [ "$(id -u)" -eq 0 ] && bash scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_TESTS=OFF >/dev/null
  cmake --build "$build" --target ornalis2 assets picture_stats >/dev/null
fi
program=${1:-$build/bin/ornalis2}
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }
out=${PICTURE_DIR:-/tmp/orn-picture-stats}
mkdir -p "$out"
rm -f "$out"/pic_*.png "$out/recipes.txt.new"

# Seeds from a fixed linear congruential sequence, each from 1 to 10^9 as the program draws them.
state=20261212
next_seed() {
  state=$(((state * 1103515245 + 12345) % 2147483648))
  seed=$((state % 1000000000 + 1))
}
for i in $(seq -w 1 40); do
  line=""
  for _ in 1 2 3 4; do
    next_seed
    line="$line$seed,"
  done
  line="${line}20000,0.000000"
  echo "$i $line" >>"$out/recipes.txt.new"
  "$program" --render "$line" --out "$out/pic_$i.png" --size 600 600 >/dev/null \
    || { echo "cannot render $line" >&2; exit 1; }
done
mv "$out/recipes.txt.new" "$out/recipes.txt"
echo "recipes: $out/recipes.txt"
"$build/tools/picture_stats" "$out"/pic_*.png
