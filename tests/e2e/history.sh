#!/usr/bin/env bash
# Export and the screen history in a real window under Xvfb, keys held a tenth of a second as a
# person presses them: E writes a picture twice the window's size into the pictures folder, with
# its recipe inside, and it opens, while frames go on showing its progress; after two N, Left shows the first of them again, the same
# picture as before; Right goes forward to the second one.
# Usage: history.sh PATH/TO/ornalis2
set -u
source "$(dirname "$0")/common.bash"

e2e_setup history "${1:?usage: history.sh PATH/TO/ornalis2}" import convert compare identify
e2e_start_xvfb 1920x1080 301 399
# The pictures folder of a home of its own: no user folders set up, so $HOME/Pictures.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
folder="$HOME/Pictures/Ornalis 2"
# Every frame's time and, during an export, its status message.
export ORN_FRAME_LOG="$work/frames.log"

# hold KEY: KEY held for a tenth of a second, then a pause for the lock-out to pass.
hold() {
    xdotool keydown --window "$main" "$1" || return 1
    sleep 0.1
    xdotool keyup --window "$main" "$1" 2>/dev/null
    sleep 0.5
}


lit_share() {
    convert "$1" -colorspace Gray -threshold 10% -format "%[fx:mean]" info:
}

e2e_start_program Escape

# ---- E: a file named by the time, twice the window's size, carrying its recipe and view.
# The first screen as it comes, once it has grown and settled.
e2e_stand_still "$work/start.png"
[ ! -e "$folder" ] || fail "the export folder exists before E"
hold e || fail "cannot send E"
picture=""
for _ in $(seq 1 100); do
    picture=$(ls "$folder"/ornalis2-*.png 2>/dev/null | head -n 1)
    [ -n "$picture" ] && break
    sleep 0.1
done
[ -n "$picture" ] || fail "no picture in $folder 10 s after E"
name=$(basename "$picture")
[[ "$name" =~ ^ornalis2-[0-9]{8}-[0-9]{6}\.png$ ]] || fail "the picture is named $name"
size=$(identify -format "%wx%h" "$picture") || fail "the exported picture does not open"
[ "$size" = "$((2 * ww))x$((2 * wh))" ] || fail "the picture is $size, the window ${ww}x${wh}"
recipe=$(identify -format "%[Ornalis2 recipe]" "$picture")
view=$(identify -format "%[Ornalis2 view]" "$picture")
[[ "$recipe" =~ ^-?[0-9]+(,-?[0-9]+){4},[0-9]+\.[0-9]{6}$ ]] || fail "the recipe chunk reads '$recipe'"
[[ "$view" == zoom=*" window=${ww}x${wh}" ]] || fail "the view chunk reads '$view'"
# What it shows: the window's picture, larger. Halved, it is lit about as much as the window.
convert "$picture" -filter box -resize 50% "$work/halved.png" || fail "cannot read the picture"
shown=$(lit_share "$work/start.png.window.png")
halved=$(lit_share "$work/halved.png")
awk -v a="$shown" -v b="$halved" 'BEGIN { exit !((a < 0.002 || b > 0.002) && b > a * 0.7 && b < a * 1.3 + 0.01) }' \
    || fail "the picture is lit $halved halved, the window $shown"
ls -A "$folder" | grep -v '^ornalis2-' && fail "something besides the picture in $folder"
# Frames went on during the export, with its progress on the status line.
progress=$(grep -c ' Exporting [0-9]*%$' "$work/frames.log")
[ "$progress" -ge 3 ] || fail "$progress frames showed the export's progress"
echo "E: $name, $size, recipe $recipe, lit $halved halved (window $shown), $progress frames during it"
[ -n "${SHOT_COPY:-}" ] && cp "$picture" "$SHOT_COPY"

# ---- Two N, then Left shows the first of them again, and Right the second.
hold n || fail "cannot send N"
e2e_stand_still "$work/first.png"
hold n || fail "cannot send N"
e2e_stand_still "$work/second.png"
# Settled screenshots hold no noise: two screens are different pictures when pixels differ.
changed=$(compare -metric AE "$work/first.png.window.png" "$work/second.png.window.png" null: 2>&1)
[ "${changed%% *}" -gt 100 ] 2>/dev/null || fail "the second N left the picture as it was ($changed pixels differ)"
hold Left || fail "cannot send Left"
e2e_stand_still "$work/back.png"
changed=$(compare -metric AE "$work/first.png.window.png" "$work/back.png.window.png" null: 2>&1)
[ "$changed" = 0 ] || fail "after Left $changed pixels differ from the first screen"
echo "Left: the first screen again, pixel for pixel"
hold Right || fail "cannot send Right"
e2e_stand_still "$work/forward.png"
changed=$(compare -metric AE "$work/second.png.window.png" "$work/forward.png.window.png" null: 2>&1)
[ "$changed" = 0 ] || fail "after Right $changed pixels differ from the second screen"
echo "Right: the second screen again, pixel for pixel"

e2e_quit
echo "PASS: E exported $name ($size) with its recipe; Left and Right step back and forward"
