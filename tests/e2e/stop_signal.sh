#!/usr/bin/env bash
# SIGTERM and SIGINT to the program in a real window under Xvfb: each ends it as X does, at
# once and with exit code 0, and the save file beside it is left as it was.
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
echo "PASS"
