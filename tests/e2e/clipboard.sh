#!/usr/bin/env bash
# Recipes through the desktop's real clipboard under Xvfb: Ctrl+C in one program puts the line S
# writes on the X clipboard (xclip reads it); after that program has ended, xclip offers the line
# and Ctrl+V in a second program shows the same picture as the line loaded from the save file.
# Usage: clipboard.sh PATH/TO/ornalis2
set -u
source "$(dirname "$0")/common.bash"

e2e_setup clipboard "${1:?usage: clipboard.sh PATH/TO/ornalis2}" xclip import convert compare identify
e2e_start_xvfb 1366x1000 601 699
save="$work/Ornalis2.sav"
xclip_pid=""

# chord MODIFIER KEY: both held a tenth of a second as a person presses them, then a pause for
# the lock-out to pass.
chord() {
    xdotool keydown --window "$main" "$1" || return 1
    xdotool keydown --window "$main" "$2" || return 1
    sleep 0.1
    xdotool keyup --window "$main" "$2" 2>/dev/null
    xdotool keyup --window "$main" "$1" 2>/dev/null
    sleep 0.5
}


clipboard_text() { timeout 5 xclip -o -selection clipboard 2>/dev/null; }

# ---- The first program: its first screen, grown; Ctrl+C, then S to compare with.
e2e_start_program Escape
e2e_stand_still "$work/first.png"
chord ctrl c || fail "cannot send Ctrl+C"
copied=$(clipboard_text) || fail "the X clipboard holds nothing after Ctrl+C"
xdotool key --window "$main" s
sleep 0.6
saved=$(head -n 1 "$save" | tr -d '\r')
[ -n "$copied" ] && [ "$copied" = "$saved" ] || fail "Ctrl+C gave '$copied', S wrote '$saved'"
echo "Ctrl+C: '$copied', the line S writes"
# The line loaded from the save file (Up): how a line is built, fitted anew as a load fits, which
# a screen whose part scale the fit changed does not show pixel for pixel as first grown.
xdotool key --window "$main" Up
sleep 0.6
e2e_stand_still "$work/loaded.png"
e2e_quit
cp "$work/loaded.png.window.png" "$work/copied.png"

# ---- The second program, after the first is gone: xclip owns the clipboard and offers the line.
rm -f "$save"
xclip -quiet -selection clipboard -i <<<"$copied" >/dev/null 2>&1 &
xclip_pid=$!
trap 'e2e_stop "$xclip_pid"; e2e_cleanup' EXIT
sleep 0.3
e2e_start_program Escape
e2e_stand_still "$work/own.png"
chord ctrl v || fail "cannot send Ctrl+V"
e2e_stand_still "$work/pasted.png"
# Keys sent to this second window were seen lost now and then under Xvfb (no key event reached
# SDL at all): when the picture did not change, Ctrl+V is sent once more, and said so.
if [ "$(compare -metric AE "$work/own.png.window.png" "$work/pasted.png.window.png" null: 2>&1)" = 0 ]; then
    echo "Ctrl+V did not reach the window; sending it again"
    chord ctrl v || fail "cannot send Ctrl+V"
    e2e_stand_still "$work/pasted.png"
fi
e2e_stop "$xclip_pid"
xclip_pid=""
changed=$(compare -metric AE "$work/copied.png" "$work/pasted.png.window.png" null: 2>&1)
pixels=$(identify -format "%[fx:w*h]" "$work/copied.png")
awk -v d="${changed%% *}" -v n="$pixels" 'BEGIN { exit !(d + 0 <= n * 0.001) }' ||
    fail "the pasted screen differs from the copied line loaded in $changed pixels"
echo "Ctrl+V in a second program: the same picture as the line loaded ($changed pixels differ)"
[ -n "${SHOT_COPY:-}" ] && cp "$work/copied.png" "$SHOT_COPY.copied.png" && cp "$work/pasted.png.window.png" "$SHOT_COPY.pasted.png"
# Ended by SIGTERM, which the program takes as X: keys sent here after the paste's screenshots
# were seen to reach the window no more (no key event arrived at all), in this harness only.
kill -TERM "$program_pid"
e2e_ended SIGTERM
echo "PASS: Ctrl+C and Ctrl+V carry '$copied' through the X clipboard between two programs"
