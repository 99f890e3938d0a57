#!/usr/bin/env bash
# The real window under Xvfb on a 1366 by 768 desktop: answering No to the full-screen question
# opens a 600 by 600 window titled "Ornalis 2" (with the program's icon), where instant taps act as held
# keys do (N shows a new picture, S saves a line, X ends the program with 0); Yes opens one of
# the whole desktop, and a close request ends it with 0 too (SIGTERM reaches SDL as a quit,
# which the engine turns into a held X).
# Usage: window.sh PATH/TO/ornalis2
set -u
source "$(dirname "$0")/common.bash"

e2e_setup window "${1:?usage: window.sh PATH/TO/ornalis2}" import convert compare identify xprop
save="$work/Ornalis2.sav"
e2e_start_xvfb 1366x768 201 299
title='^Ornalis 2$'

e2e_start_program Escape "$title"
[ "${ww}x${wh}" = "600x600" ] || fail "windowed on 1366x768: expected 600x600, got ${ww}x${wh}"
# The program's own icon, as the window manager reads it: width, height, then the pixels.
if [ -f "$work/icon.png" ]; then
    icon=$(xprop -notype -id "$main" -f _NET_WM_ICON 32c _NET_WM_ICON 2>&1 | cut -c1-64)
    [[ $icon == "_NET_WM_ICON = 128, 128, "* ]] || fail "the window shows no icon of its own: $icon"
    echo "icon: $(cut -c1-24 <<<"${icon#_NET_WM_ICON = }")..."
fi

# Taps: each key pressed and released at once, most often between two frames. The first picture
# is let grow and settle, so that only N can change it.
e2e_settle "$work/before.png"
tap n || fail "cannot tap N"
renewed=no
for _ in $(seq 1 10); do
    sleep 0.5
    e2e_shot "$work/after.png" || fail "cannot take a screenshot"
    e2e_differs "$work/before.png.window.png" "$work/after.png.window.png" 0.01 && { renewed=yes; break; }
done
[ "$renewed" = yes ] || fail "a tap of N left the picture as it was ($changed pixels differ)"
echo "tap N: a new picture ($changed pixels changed)"

[ ! -e "$save" ] || fail "a save file before S"
tap s || fail "cannot tap S"
lines=0
for _ in $(seq 1 20); do
    sleep 0.1
    [ -f "$save" ] && lines=$(tr -cd '\n' <"$save" | wc -c)
    [ "$lines" -ge 1 ] && break
done
[ "$lines" -eq 1 ] || fail "a tap of S: the save file holds $lines lines, not 1"
echo "tap S: saved $(head -n 1 "$save" | tr -d '\r')"

# A command locks the keys for 0.35 s after it acts, and a tap inside that time is not seen (as
# a held key would wait): tap X after it, as a person would.
sleep 0.5
# After X the window is gone before xdotool's release arrives.
tap x 2>/dev/null
e2e_ended "a tap of X"
echo "tap X: ended with 0"

e2e_start_program Return "$title"
[ "${ww}x${wh}" = "1366x768" ] || fail "full screen on 1366x768: got ${ww}x${wh}"
kill -TERM "$program_pid"
e2e_ended "a close request"
echo "PASS: 600x600 window, taps of N, S and X act, full screen 1366x768, a close request ends the program with 0"
