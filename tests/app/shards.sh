#!/bin/bash
# --render-saved --shard K/N run by GNU parallel as three jobs writes the same files, byte for
# byte, as one run without shards, and each shard paints only its own screens.
# Usage: shards.sh BIN_DIR
set -u
bin=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/orn-shards-XXXXXX)
trap 'rm -rf "$work"' EXIT
# A portable copy: the save file beside the program.
cp "$bin/ornalis2" "$work/ornalis2"
for asset in pix Graphics.paq Sound.paq; do ln -s "$bin/$asset" "$work/$asset"; done
# Seven lines, the third not a recipe: it is skipped in whichever shard it falls.
cat > "$work/Ornalis2.sav" <<'LINES'
5,6,7,8,200,1.000000
9,10,11,12,300,0.500000
not a recipe
123,456,789,789,3125,0.000000
1000,7,11,13,200,1.000000,2
511170004,428600007,154380003,11610005,4096,0.000000
77,78,79,80,1000,0.000000,-3
LINES

fail() { echo "FAIL: $*"; exit 1; }

"$work/ornalis2" --render-saved "$work/whole" --size 96 64 > "$work/whole.log" 2>&1
[ $? -eq 2 ] || fail "the unsharded run should report the skipped line (exit 2): $(cat "$work/whole.log")"

parallel --will-cite -j 3 "$work/ornalis2" --render-saved "$work/sharded" --size 96 64 --shard '{}/3' \
    '>' "$work/shard{}.log" '2>&1' ::: 1 2 3
[ $? -eq 1 ] || fail "exactly the shard with the skipped line should fail: $(cat "$work"/shard*.log)"

expected="001.png 002.png 004.png 005.png 006.png 007.png"
[ "$(cd "$work/whole" && echo *.png)" = "$expected" ] || fail "unsharded files: $(ls "$work/whole")"
[ "$(cd "$work/sharded" && echo *.png)" = "$expected" ] || fail "sharded files: $(ls -a "$work/sharded")"
for name in $expected; do
    cmp -s "$work/whole/$name" "$work/sharded/$name" || fail "$name differs between the runs"
done
# Shard 2 of 3 paints screens 2 and 5 and nothing else.
grep -q "/002.png: " "$work/shard2.log" && grep -q "/005.png: " "$work/shard2.log" ||
    fail "shard 2: $(cat "$work/shard2.log")"
[ "$(grep -c ' items in ' "$work/shard2.log")" -eq 2 ] || fail "shard 2 painted more: $(cat "$work/shard2.log")"
# Only pictures: no temporaries left beside them.
[ "$(ls -A "$work/sharded" | wc -l)" -eq 6 ] || fail "left behind: $(ls -A "$work/sharded")"
echo "shards: the same six pictures"
