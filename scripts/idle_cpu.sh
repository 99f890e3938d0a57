#!/usr/bin/env bash
# Measures what a finished, unchanging picture costs: starts the program in the window under Xvfb
# (windowed, or full screen at 1920x1080), waits until the first picture has grown and settled,
# then reads the program's processor time from /proc over a span and prints it as a share of
# one core. Usage: scripts/idle_cpu.sh [window|full] [SECONDS] [PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-full}
span=${2:-10}
program=${3:-build/bin/ornalis2}
settle=${SETTLE:-25}
for tool in Xvfb xdotool xwininfo xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program (build it first)" >&2; exit 1; }

work=$(mktemp -d /tmp/orn-idle-XXXXXX)
xvfb_pid="" program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A private copy, since the program keeps its save file and log beside itself.
bin=$(cd "$(dirname "$program")" && pwd)
cp "$program" "$work/ornalis2"
cp -r "$bin/pix" "$bin/Graphics.paq" "$bin/Sound.paq" "$work/"

for n in $(seq 140 180); do
    [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ] || continue
    Xvfb ":$n" -screen 0 1920x1080x24 -noreset >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
done
for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

"$work/ornalis2" >"$work/program.out" 2>&1 &
program_pid=$!
box=""
for _ in $(seq 1 150); do
    box=$(xwininfo -name "Ornalis 2" -int 2>/dev/null | awk '/Window id/{print $4}' || true)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || { echo "the full-screen question never appeared" >&2; exit 1; }
xdotool windowfocus --sync "$box"
if [ "$mode" = full ]; then xdotool key Return; else xdotool key Escape; fi

# Growth, fitting and the info text are over well before this.
sleep "$settle"
kill -0 "$program_pid" 2>/dev/null || { echo "the program ended" >&2; cat "$work/program.out" >&2; exit 1; }
ticks() { awk '{print $14 + $15}' "/proc/$program_pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks)
start=$(date +%s.%N)
sleep "$span"
t1=$(ticks)
end=$(date +%s.%N)
awk -v a="$t0" -v b="$t1" -v hz="$hz" -v s="$start" -v e="$end" -v m="$mode" \
    'BEGIN { printf "%s: %.1f%% of one core over %.1f s\n", m, 100 * (b - a) / hz / (e - s), e - s }'
