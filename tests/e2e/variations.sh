#!/usr/bin/env bash
# The variations grid in a real window under Xvfb, keys held a tenth of a second: V shows a page
# of 16 different pictures, V again the palette page (16 others), a click takes a cell, and Left
# shows the screen V was pressed on again, pixel for pixel. Prints how long a page took to fill.
# Usage: variations.sh PATH/TO/ornalis2
set -u
source "$(dirname "$0")/common.bash"

e2e_setup variations "${1:?usage: variations.sh PATH/TO/ornalis2}" import convert compare identify
e2e_start_xvfb 1366x1000 701 799

hold() {
    xdotool keydown --window "$main" "$1" || return 1
    sleep 0.1
    xdotool keyup --window "$main" "$1" 2>/dev/null
    sleep 0.5
}


# distinct_cells FILE: the number of different pictures among the 16 cells of a page.
distinct_cells() {
    local c side=$((ww / 4)) sums=()
    for c in $(seq 0 15); do
        sums+=("$(convert "$1" -crop "${side}x${side}+$(((c % 4) * side))+$(((c / 4) * side))" +repage \
            -fill black -draw "rectangle $((side / 3)),$((side / 3)) $((2 * side / 3)),$((2 * side / 3))" \
            -scale 24x24! -depth 8 rgb:- | md5sum)")
    done
    printf '%s\n' "${sums[@]}" | sort -u | wc -l
}

e2e_start_program Escape
e2e_stand_still "$work/start.png" 60
hold v || fail "cannot send V"
e2e_stand_still "$work/mutations.png" 60
echo "V: the mutation page filled and settled within about $settled_after s"
n=$(distinct_cells "$work/mutations.png.window.png")
[ "$n" -eq 16 ] || fail "the mutation page shows $n different pictures"
hold v || fail "cannot send V"
e2e_stand_still "$work/palettes.png" 60
n=$(distinct_cells "$work/palettes.png.window.png")
[ "$n" -eq 16 ] || fail "the palette page shows $n different pictures"
echo "V again: the palette page, 16 different pictures"
# Cell 7 (third column, second row).
xdotool mousemove --window "$main" $((ww * 5 / 8)) $((wh * 3 / 8)) click 1 || fail "cannot click"
sleep 0.5
e2e_stand_still "$work/taken.png" 60
changed=$(compare -metric AE "$work/start.png.window.png" "$work/taken.png.window.png" null: 2>&1)
[ "${changed%% *}" -gt 100 ] 2>/dev/null || fail "the taken cell looks like the screen V was pressed on"
hold Left || fail "cannot send Left"
e2e_stand_still "$work/back.png" 60
changed=$(compare -metric AE "$work/start.png.window.png" "$work/back.png.window.png" null: 2>&1)
[ "$changed" = 0 ] || fail "after Left $changed pixels differ from the screen V was pressed on"
if [ -n "${SHOT_COPY:-}" ]; then
    for f in start mutations palettes taken back; do cp "$work/$f.png.window.png" "$SHOT_COPY.$f.png"; done
fi
e2e_quit
echo "PASS: V, V, a cell taken and Left back in a real window"
