#!/usr/bin/env bash
# The README's contact sheet: the twelve recipe lines below painted by `ornalis2 --render` and
# laid out 4 by 3 at 960 pixels wide (docs/pictures/contact.jpg). The lines are what the sheet
# shows, so anyone can paint it again, and any line can be pasted into the program (Ctrl+V).
# With --candidates N it paints N fresh random lines instead, numbered on a sheet of their own
# with their lines in recipes.txt, to choose new ones from.
# Usage: bash scripts/readme_pictures.sh [--candidates N [--seed S] [--items "N ..."]] [PATH/TO/ornalis2]
#   Without a program it builds one in build (Release). Needs ImageMagick's montage (setup.sh).
#   Pictures are painted at 720x720 and scaled down to 236x236 in a 2-pixel frame (240 a tile),
#   so the sheet shows the sprites' shapes as a print would, not one pixel per sprite.
set -euo pipefail
cd "$(dirname "$0")/.."

# Twelve screens, chosen from two sheets of fresh random lines (--seed 3011 and 4027) for how
# much they differ: clusters, clouds, filaments, sparse and dense, many palettes, grown to
# 300,000, 3,000,000 or 16,777,216 items as TAB grows a screen.
lines=(
  645546849,580463439,969870527,360239764,3000000,0.000000
  274386678,558430659,804300244,900752211,16777216,0.000000
  120766730,167805997,262593448,550714340,3000000,0.000000
  95004418,97049788,426431061,50437010,3000000,0.000000
  365255173,446964393,292372348,816213387,3000000,0.000000
  686498962,522869527,134477295,243821097,16777216,0.000000
  521075225,795315036,554364232,701986293,300000,0.000000
  461540145,578797057,170451008,196840303,3000000,0.000000
  661270785,57125853,719881633,11913605,3000000,0.000000
  954875111,172409841,765184136,23130761,3000000,0.000000
  257298945,445957713,77155981,908188479,300000,0.000000
  871919507,271764859,1341130,988263958,3000000,0.000000
)

candidates=0
seed=""
items="20000 300000 3000000"
program=""
while [ $# -gt 0 ]; do
  case "$1" in
    --candidates) candidates=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --items) items=$2; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) program=$1; shift ;;
  esac
done
case $candidates in '' | *[!0-9]*) echo "--candidates takes a number" >&2; exit 2 ;; esac
command -v montage >/dev/null || { echo "ImageMagick's montage is missing: run scripts/setup.sh" >&2; exit 2; }
if [ -z "$program" ]; then
  program=build/bin/ornalis2
  if [ ! -x "$program" ]; then
    [ "$(id -u)" -eq 0 ] && bash scripts/setup.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build --target ornalis2 >/dev/null
  fi
fi
[ -x "$program" ] || { echo "no program at $program" >&2; exit 2; }

work=$(mktemp -d /tmp/orn-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT

paint() {  # index line: the line painted and scaled to a tile
  "$program" --render "$2" --out "$work/big.png" --size 720 720 >/dev/null ||
    { echo "cannot render $2" >&2; exit 1; }
  convert "$work/big.png" -filter Triangle -resize 236x236 "$work/tile_$1.png"
}

if [ "$candidates" -gt 0 ]; then
  # Random lines as picture_stats.sh makes them: four seeds from 1 to 10^9 from a hash of the
  # run's seed, an item target from --items in turn, the part scale fitted (0).
  [ -n "$seed" ] || seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  out=${CANDIDATE_DIR:-/tmp/orn-readme-candidates}
  mkdir -p "$out"
  rm -f "$out"/recipes.txt "$out"/sheet.png
  read -r -a targets <<<"$items"
  echo "seed $seed, $candidates candidates"
  count=0
  for i in $(seq -w 1 "$candidates"); do
    line=""
    for _ in 1 2 3 4; do
      count=$((count + 1))
      line="$line$((0x$(printf '%s-%s' "$seed" "$count" | sha256sum | cut -c1-8) % 1000000000 + 1)),"
    done
    line="$line${targets[$(((10#$i - 1) % ${#targets[@]}))]},0.000000"
    echo "$i $line" >>"$out/recipes.txt"
    paint "$i" "$line"
  done
  montage -label '%t' -font DejaVu-Sans -fill white -pointsize 14 -background '#202020' "$work"/tile_*.png \
    -tile 6x -geometry 236x236+2+2 "$out/sheet.png"
  echo "candidates: $out/sheet.png, lines in $out/recipes.txt"
  exit 0
fi

mkdir -p docs/pictures
for i in "${!lines[@]}"; do
  paint "$(printf '%02d' "$i")" "${lines[$i]}"
done
montage "$work"/tile_*.png -tile 4x3 -geometry 236x236+2+2 -background "#181818" "$work/sheet.png"
convert "$work/sheet.png" -strip -quality 86 -sampling-factor 4:2:0 docs/pictures/contact.jpg
echo "docs/pictures/contact.jpg: $(stat -c %s docs/pictures/contact.jpg) bytes, $(identify -format '%wx%h' docs/pictures/contact.jpg)"
