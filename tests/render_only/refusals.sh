#!/usr/bin/env bash
# The render-only tool (ornalis2-render) where its sprites are and are not: it finds pix/ beside
# itself before the current folder's, refuses a bad line, a missing pix folder and one without
# images with a message and a nonzero exit, and writes nothing then; with a sprite it paints.
# Usage: refusals.sh PATH/TO/ornalis2-render [RUNNER...]
#   RUNNER runs the tool when it is built for another processor, e.g. qemu-aarch64 -L /usr/aarch64-linux-gnu.
set -u
tool=${1:?usage: refusals.sh PATH/TO/ornalis2-render [RUNNER...]}
shift
runner=("$@")
work=$(mktemp -d /tmp/orn-render-only-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A copy of the tool in a folder of its own, so that nothing of the build lies beside it.
mkdir -p "$work/bin" "$work/here" "$work/empty" "$work/out"
cp "$tool" "$work/bin/ornalis2-render"
# One 1x1 sprite image.
sprite() {
    mkdir -p "$1"
    echo iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg== |
        base64 -d > "$1/a.png"
}
line=1,2,3,4,2000,0.000000  # three parts: 2187 items

# run FOLDER EXPECTED_CODE TEXT ARGS...: runs the tool from FOLDER; the exit code and a piece of
# its output must match.
run() {
    local folder=$1 code=$2 text=$3
    shift 3
    out=$(cd "$folder" && "${runner[@]}" "$work/bin/ornalis2-render" "$@" 2>&1)
    local got=$?
    [ "$got" = "$code" ] || fail "$* (in $folder): exit $got, expected $code: $out"
    case "$out" in *"$text"*) ;; *) fail "$* (in $folder): no '$text' in: $out" ;; esac
}

run "$work/empty" 1 "no pix folder of sprite images in $work/bin nor in the current folder $work/empty" \
    "$line" --out "$work/out/a.png"
mkdir -p "$work/here/pix"
run "$work/here" 1 "no sprite images (*.png) in $work/here/pix" "$line" --out "$work/out/a.png"
sprite "$work/here/pix"
run "$work/here" 2 "ornalis2-render: field 4" 1,2,3 --out "$work/out/a.png"
run "$work/here" 2 "ornalis2-render: missing --out FILE.png" "$line"
run "$work/here" 2 "usage: ornalis2-render LINE" "$line" --out "$work/out/a.png" --size 0 1
[ -z "$(ls -A "$work/out")" ] || fail "a refused run wrote $(ls "$work/out")"

# The current folder's sprites, then (with an empty pix in the current folder) the ones beside
# the tool, which come first.
run "$work/here" 0 "2187 items painted" "$line" --out "$work/out/here.png" --size 32 32
mkdir -p "$work/empty/pix"
sprite "$work/bin/pix"
run "$work/empty" 0 "2187 items painted" "$line" --out "$work/out/beside.png" --size 32 32
for f in here beside; do
    [ "$(head -c 4 "$work/out/$f.png" | tail -c 3)" = PNG ] || fail "$f.png is not a PNG"
done
cmp -s "$work/out/here.png" "$work/out/beside.png" || fail "the same sprite painted two pictures"

[ "$failures" = 0 ] && echo "render-only refusals: all passed"
exit "$failures"
