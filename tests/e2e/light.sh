#!/usr/bin/env bash
# The light keys in a real window under Xvfb, as a person types them: = (the + key) and - on the
# main keyboard, + and - and 0 on the keypad, 0 on the main keyboard; S after each change saves
# the screen with the light it is shown in, as a seventh field only when it is not automatic.
# Usage: light.sh PATH/TO/ornalis2
set -u
source "$(dirname "$0")/common.bash"

e2e_setup light "${1:?usage: light.sh PATH/TO/ornalis2}"
save="$work/Ornalis2.sav"
e2e_start_xvfb 1366x768 501 599
e2e_start_program Escape

# Each group of keys, then S; the light the saved line must carry ("" for automatic).
steps=(
    "equal equal:2"
    "minus:1"
    "KP_Add KP_Add:3"
    "KP_Subtract:2"
    "0:"
    "plus KP_0:"
    "minus minus minus minus minus minus minus minus minus minus:-8"
)
# A tap acts once however slow the frames are (a held key acts again after each lock-out of
# 0.35 s); the pause lets the lock-out pass before the next one.
type_key() {
    tap "$1" || fail "cannot send $1"
    sleep 0.6
}
for step in "${steps[@]}"; do
    for key in ${step%%:*}; do type_key "$key"; done
    type_key s
done
e2e_quit

[ -s "$save" ] || fail "no save file after ${#steps[@]} saves"
mapfile -t lines < <(tr -d '\r' <"$save")
[ "${#lines[@]}" -eq "${#steps[@]}" ] || fail "${#lines[@]} saved lines, expected ${#steps[@]}: ${lines[*]}"
for i in "${!steps[@]}"; do
    expected=${steps[$i]##*:}
    line=${lines[$i]}
    fields=$(awk -F, '{ print NF }' <<<"$line")
    if [ -z "$expected" ]; then
        [ "$fields" -eq 6 ] || fail "after '${steps[$i]%%:*}' the line '$line' is not six fields"
    else
        [ "$fields" -eq 7 ] && [ "${line##*,}" = "$expected" ] ||
            fail "after '${steps[$i]%%:*}' the line '$line' does not end in light $expected"
    fi
done
echo "PASS: the light keys of both keyboards step the light, and S saves it: ${lines[*]##*,}"
