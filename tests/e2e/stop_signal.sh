#!/usr/bin/env bash
# SIGTERM and SIGINT to the program in a real window under Xvfb: each ends it as X does, at
# once and with exit code 0, and the save file beside it is left as it was. The same while the
# full-screen question is still up (the desktop's box never looks at the stop flag itself).
# Usage: stop_signal.sh PATH/TO/ornalis2
set -u
source "$(dirname "$0")/common.bash"

e2e_setup stop_signal "${1:?usage: stop_signal.sh PATH/TO/ornalis2}"
e2e_start_xvfb 1366x768 401 499
save="$work/Ornalis2.sav"
printf '1,2,3,4,500,1.000000\n' >"$save"

for signal in TERM INT; do
    e2e_start_program Escape
    sleep 1
    kill -s "$signal" "$program_pid" || fail "cannot send SIG$signal"
    e2e_ended "SIG$signal"
    [ "$(cat "$save")" = "1,2,3,4,500,1.000000" ] || fail "the save file changed after SIG$signal"
    echo "SIG$signal: the window closed, exit code 0"
done
for signal in TERM INT; do
    "$work/ornalis2" >>"$work/program.out" 2>&1 &
    program_pid=$!
    box=""
    for _ in $(seq 1 150); do
        box=$(xwininfo -name "Ornalis 2" -int 2>/dev/null | awk '/Window id/{print $4}')
        [ -n "$box" ] && break
        kill -0 "$program_pid" 2>/dev/null || fail "the program ended before asking about full screen"
        sleep 0.1
    done
    [ -n "$box" ] || fail "the question \"Run full screen?\" never appeared"
    sleep 0.5
    kill -s "$signal" "$program_pid" || fail "cannot send SIG$signal"
    e2e_ended "SIG$signal while the question was up"
    [ "$(cat "$save")" = "1,2,3,4,500,1.000000" ] || fail "the save file changed after SIG$signal at the question"
    echo "SIG$signal at the question: the program ended, exit code 0"
done
echo "PASS"
