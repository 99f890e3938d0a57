#!/usr/bin/env bash
# The installed program: installs the build into a temporary prefix, checks what lands there
# (program, assets, desktop entry, icons, manual page), then runs the installed program from
# another folder with HOME in a temporary folder: --help, --version, --render, a headless run
# pressing S (the save file goes to the user's data folder, never beside the program) and
# --render-saved reading it back. A portable copy (assets beside a writable executable) still
# keeps its save file beside itself.
# Usage: install_layout.sh BUILD_FOLDER SOURCE_FOLDER
set -u
build=${1:?usage: install_layout.sh BUILD_FOLDER SOURCE_FOLDER}
source_dir=${2:?usage: install_layout.sh BUILD_FOLDER SOURCE_FOLDER}
work=$(mktemp -d /tmp/orn-install-XXXXXX) || { echo "FAIL: cannot make a work folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { local what=$1; shift; "$@" || fail "$what"; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# ---- What the install holds.
for file in bin/ornalis2 share/ornalis2/Graphics.paq share/ornalis2/Sound.paq share/ornalis2/icon.png \
            share/applications/ornalis2.desktop share/man/man6/ornalis2.6 share/doc/ornalis2/copyright; do
    check "$file is not installed" test -s "$prefix/$file"
done
check "bin/ornalis2 is not executable" test -x "$prefix/bin/ornalis2"
sprites=$(find "$prefix/share/ornalis2/pix" -name '*.png' | wc -l)
built=$(find "$build/bin/pix" -name '*.png' | wc -l)
[ "$sprites" -ge 16 ] && [ "$sprites" -eq "$built" ] || fail "$sprites sprites installed, $built built"
# Each icon: a PNG of its size (width and height are the big-endian words at bytes 16 and 20).
for size in 48 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/ornalis2.png
    [ "$(head -c 8 "$icon" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { fail "no PNG icon at $size px"; continue; }
    dims=$(od -An -tu1 -j16 -N8 "$icon" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
    [ "$dims" = "${size}x${size}" ] || fail "the $size px icon is $dims"
done
if command -v desktop-file-validate >/dev/null; then
    # Hints are suggestions (it would like Art paired with Education or Science); errors and
    # warnings fail.
    out=$(desktop-file-validate --no-hints "$prefix/share/applications/ornalis2.desktop" 2>&1)
    [ $? -eq 0 ] && [ -z "$out" ] || fail "desktop-file-validate: $out"
else
    fail "desktop-file-validate is not installed (package desktop-file-utils)"
fi
if command -v man >/dev/null; then
    page=$(MANPAGER=cat MANWIDTH=100 man -l "$prefix/share/man/man6/ornalis2.6" 2>"$work/man.err")
    for section in NAME SYNOPSIS CONTROLS OPTIONS FILES "EXIT STATUS"; do
        grep -q "^$section" <<<"$page" || fail "the manual page has no $section section"
    done
    grep -q "ornalis2 $version" <<<"$page" || fail "the manual page does not carry version $version"
    # Every key of the controls the window shows, each at the start of an entry of CONTROLS.
    controls=$(sed -n '/^CONTROLS/,/^OPTIONS/p' <<<"$page")
    for key in N B TAB A I R SPACE S Up Down D PgUp PgDn X E Left Right; do
        grep -Eq "^ {7}([A-Za-z]+, )?$key\b" <<<"$controls" || fail "the manual page's CONTROLS lack $key"
    done
    grep -q -- "--render PICTURE.png --out FILE.png" <<<"$page" || fail "the manual page has no --render PICTURE.png"
    grep -Eq "^ {7}3 " <<<"$page" || fail "the manual page's EXIT STATUS lacks 3 (a picture smaller than asked)"
    [ ! -s "$work/man.err" ] || fail "man -l reports: $(cat "$work/man.err")"
else
    fail "man is not installed (package man-db)"
fi

# ---- The installed program, started from another folder with a fresh home.
mkdir -p "$work/elsewhere" "$work/home"
cd "$work/elsewhere" || exit 1
installed() { env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$work/home" "$prefix/bin/ornalis2" "$@"; }
line=101,202,303,404,20000,0

out=$(installed --version); rc=$?
[ $rc -eq 0 ] && [ "$out" = "ornalis2 $version" ] || fail "--version gave '$out' ($rc), not 'ornalis2 $version'"
out=$(installed --help 2>"$work/help.err"); rc=$?
[ $rc -eq 0 ] && grep -q '^usage: ' <<<"$out" && [ ! -s "$work/help.err" ] || fail "--help: exit $rc, stdout '$out'"
grep -q "saved screens  $work/home/.local/share/ornalis2/Ornalis2.sav" <<<"$out" || fail "--help names another save file: $out"
grep -q -- "--render PICTURE.png" <<<"$out" || fail "--help does not mention --render PICTURE.png"
grep -q "3 a picture was written with fewer items than asked" <<<"$out" || fail "--help does not give exit code 3"
out=$(installed --no-such-option 2>"$work/bad.err"); rc=$?
[ $rc -eq 2 ] && [ -z "$out" ] && grep -q '^usage: ' "$work/bad.err" || fail "an unknown option: exit $rc, stdout '$out'"

out=$(installed --render "$line" --out picture.png --size 64 48); rc=$?
[ $rc -eq 0 ] && [ -s picture.png ] || fail "--render of the installed program: exit $rc, $out"

# A headless run that presses S and then X.
script='answer no
desktop 800 600
10 key 83 down
11 key 83 up
40 key 88 down
41 key 88 up
'
printf '%s' "$script" >script.txt
saved_under() { [ -s "$1/Ornalis2.sav" ] && [ "$(tr -cd '\n' <"$1/Ornalis2.sav" | wc -c)" -eq 1 ]; }
nothing_in_prefix() { [ -z "$(find "$prefix" -name Ornalis2.sav -o -name ornalis2.log)" ]; }

installed --headless --script script.txt >run.json; rc=$?
[ $rc -eq 0 ] || fail "the headless run ended with $rc"
saved_under "$work/home/.local/share/ornalis2" || fail "no save file under ~/.local/share/ornalis2: $(grep '"save"' run.json)"
nothing_in_prefix || fail "the installed program wrote into its prefix: $(find "$prefix" -name Ornalis2.sav -o -name ornalis2.log)"
[ ! -e Ornalis2.sav ] || fail "the save file went to the working folder"

# --render-saved reads the save file the program just wrote.
out=$(installed --render-saved pictures --size 32 32); rc=$?
[ $rc -eq 0 ] && [ -s pictures/001.png ] || fail "--render-saved: exit $rc, $out"

# $XDG_DATA_HOME, when set, holds the save file instead.
env XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" HOME="$work/home" \
    "$prefix/bin/ornalis2" --headless --script script.txt >/dev/null || fail "the run with XDG_DATA_HOME failed"
saved_under "$work/data/ornalis2" || fail "no save file under \$XDG_DATA_HOME/ornalis2"
nothing_in_prefix || fail "the installed program wrote into its prefix"

# ---- A portable copy: assets beside a writable executable keep the save file beside it.
portable=$work/portable
mkdir -p "$portable" "$work/home2"
cp "$prefix/bin/ornalis2" "$portable/" && cp -r "$prefix/share/ornalis2/." "$portable/" || fail "cannot make the portable copy"
env -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$work/home2" "$portable/ornalis2" --headless --script script.txt >/dev/null \
    || fail "the portable run failed"
saved_under "$portable" || fail "the portable copy did not save beside itself"
[ -z "$(find "$work/home2" -type f)" ] || fail "the portable copy wrote into the home folder: $(find "$work/home2" -type f)"

[ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "installed into $prefix and ran from another folder: all checks passed"
