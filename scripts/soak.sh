#!/usr/bin/env bash
# Soak test: drives the real program headless with a long random script (command keys held for
# random times, wheel turns, right-button drags, left-button holds, mouse moves) for SECONDS
# (default 60), samples its resident memory every few seconds, and fails when it crashes, when
# its memory keeps growing, or when its save file is ever not six valid fields a line (and the
# light as a seventh).
#   scripts/soak.sh [SECONDS] [PROGRAM]    (PROGRAM: build/bin/ornalis2, built when missing)
# ORN_SOAK_SEED picks the script (the default changes every run); the seed is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
program=${2:-build/bin/ornalis2}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS] [PROGRAM]" >&2; exit 2 ;; esac
[ "$seconds" -ge 10 ] || { echo "soak: SECONDS must be 10 or more" >&2; exit 2; }
seed=${ORN_SOAK_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
every=$(( seconds >= 300 ? 2 : 1 ))  # seconds between memory samples
growth_percent=10                    # allowed rise of the last third's median over the middle third's

if [ ! -x "$program" ]; then
  bash scripts/setup.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_TESTS=OFF >/dev/null
  cmake --build build --target ornalis2
fi

pid=""
work=$(mktemp -d /tmp/orn-soak-XXXXXX)
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
  if [ -n "${KEEP_SOAK:-}" ]; then echo "soak: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: soak (seed $seed): $*" >&2
  [ -s "$work/stderr.txt" ] && { echo "--- standard error:" >&2; tail -n 20 "$work/stderr.txt" >&2; }
  [ -s "$work/events.jsonl" ] && { echo "--- last events:" >&2; tail -n 5 "$work/events.jsonl" >&2; }
  exit 1
}

# The program keeps its save file and log beside itself: run a private copy with its assets.
bin=$(cd "$(dirname "$program")" && pwd)
cp "$program" "$work/ornalis2"
cp -r "$bin/pix" "$work/"
cp "$bin/Graphics.paq" "$bin/Sound.paq" "$work/"
save=$work/Ornalis2.sav

# The script. Frames run as fast as they are drawn, so a frame is not a fixed time: the script
# is made far longer than the run can use, and the run is ended by SIGTERM (which ends it at the
# end of a frame, exit 0). X is never pressed. Command keys act once, then every 0.35 s (17.5
# frames) while held; gaps between actions are of the same order so that most of them act.
awk -v seed="$seed" -v frames="$(( seconds * 2000 ))" '
  function pick(n) { return int(rand() * n) }
  function at(f, text) { print f, text }
  function point() { return pick(960) " " pick(720) }
  BEGIN {
    srand(seed)
    # S D N B TAB SPACE R A I PgUp PgDn Up Down, and the light keys + - 0
    split("83 68 78 66 9 32 82 65 73 33 34 38 40 187 189 48", keys, " ")
    print "answer no"
    f = 1
    renew = 200
    while (f < frames) {
      r = rand()
      if (r < 0.45) {            # a command key, held for a moment or for a while
        k = keys[1 + pick(16)]
        hold = rand() < 0.8 ? 1 + pick(20) : 20 + pick(120)
        at(f, "key " k " down"); f += hold; at(f, "key " k " up")
      } else if (r < 0.60) {     # the mouse moves
        at(f, "mouse " point())
      } else if (r < 0.72) {     # the wheel turns, now and then with CTRL (zooms the parts)
        ctrl = rand() < 0.3
        if (ctrl) at(f, "key 17 down")
        at(f, "wheel " (rand() < 0.5 ? -1 : 1) * (1 + pick(3)))
        if (ctrl) { f += 1; at(f, "key 17 up") }
      } else if (r < 0.85) {     # a drag with the right button
        at(f, "mouse " point()); at(f, "key 2 down")
        steps = 1 + pick(8)
        for (s = 0; s < steps; s++) { f += 1 + pick(5); at(f, "mouse " point()) }
        f += 1; at(f, "key 2 up")
      } else if (r < 0.95) {     # the left button held (the controls; in the gallery, a click)
        at(f, "mouse " point()); at(f, "key 1 down"); f += 1 + pick(40); at(f, "key 1 up")
      } else {
        f += 50 + pick(250)      # a pause
      }
      f += 3 + pick(30)
      # A new screen every few hundred frames at least, so that no screen grows for the whole
      # run and every stretch of the run sees small and large screens alike. N is held past a
      # lock-out that an earlier key may have started, so it always acts.
      if (f >= renew) { at(f, "key 78 down"); f += 18; at(f, "key 78 up"); f += 20; renew = f + 150 + pick(150) }
    }
  }' >"$work/soak.script"

# Every line of the save file is six comma-separated fields as the program writes them, and a
# seventh, the light from -8 to 8, when it is not automatic.
check_save() {
  [ -e "$save" ] || return 0
  awk '
    BEGIN { bad = 0 }
    { sub(/\r$/, "") }
    !/^-?[0-9]+,-?[0-9]+,-?[0-9]+,-?[0-9]+,-?[0-9]+,-?[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9](,-?[1-8])?$/ {
      printf "line %d: \"%s\"\n", NR, $0; bad = 1; exit
    }
    END { exit bad }' "$save"
}

echo "soak: ${seconds} s, seed $seed, memory every ${every} s"
"$work/ornalis2" --headless --script "$work/soak.script" >"$work/events.jsonl" 2>"$work/stderr.txt" &
pid=$!
samples=()
start=$SECONDS
while [ $((SECONDS - start)) -lt "$seconds" ]; do
  sleep "$every"
  if ! kill -0 "$pid" 2>/dev/null; then
    code=0; wait "$pid" || code=$?; pid=""
    fail "the program ended after $((SECONDS - start)) s with exit code $code"
  fi
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$rss" ] && samples+=("$rss")
  bad=$(check_save) || fail "the save file is invalid: $bad"
done

# SIGTERM ends a headless run at the end of its frame with exit code 0.
kill -TERM "$pid"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end within 10 s of SIGTERM"
code=0; wait "$pid" || code=$?; pid=""
[ "$code" -eq 0 ] || fail "the program ended with exit code $code after SIGTERM"
bad=$(check_save) || fail "the save file is invalid: $bad"

# The program's own reading of the saved lines: each one is a recipe it accepts.
lines=0
if [ -e "$save" ]; then
  while IFS= read -r line; do
    line=${line%$'\r'}
    "$work/ornalis2" --describe "$line" >/dev/null 2>"$work/describe.txt" || fail "--describe refuses the saved line \"$line\": $(cat "$work/describe.txt")"
    lines=$((lines + 1))
    [ "$lines" -lt 50 ] || break
  done <"$save"
fi

frames=$(tail -n 1 "$work/events.jsonl" | sed -n 's/^{"frame":\([0-9]*\),.*/\1/p')
last_frame=$(tail -n 1 "$work/soak.script" | cut -d' ' -f1)
events=$(wc -l <"$work/events.jsonl")
saves=$(grep -c '"event":"save"' "$work/events.jsonl" || true)
echo "soak: ${frames:-0} of $last_frame script frames, $events events, $saves saves, $lines saved lines described"
[ "${frames:-0}" -lt "$last_frame" ] || fail "the script ran out before the time was up: make it longer"

# Memory: after a warm-up of the first sixth, the median of the last third may not exceed the
# median of the middle third by more than growth_percent (plus 2 MB of allocator noise). Medians,
# not peaks: a large screen lifts a few samples far up and the next new screen brings them back,
# while anything the program keeps and never gives back lifts every later sample.
n=${#samples[@]}
[ "$n" -ge 6 ] || fail "only $n memory samples"
printf '%s\n' "${samples[@]}" >"$work/rss.txt"
awk -v growth="$growth_percent" '
  function median(from, to,    m, i, j, x, s) {
    m = 0
    for (i = from; i <= to; i++) { x = v[i]; j = m; while (j >= 1 && s[j] > x) { s[j + 1] = s[j]; j-- } s[j + 1] = x; m++ }
    return m % 2 ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
  }
  { v[NR] = $1; if ($1 > top) top = $1 }
  END {
    n = NR
    printf "soak: VmRSS over %d samples: first %.1f MB, median %.1f MB, last %.1f MB, max %.1f MB\n",
      n, v[1] / 1024, median(1, n) / 1024, v[n] / 1024, top / 1024
    first = int(n / 6) + 1
    third = int((n - first + 1) / 3)
    middle = median(first + third, first + 2 * third - 1)
    last = median(first + 2 * third, n)
    printf "soak: median of the middle third %.1f MB, of the last third %.1f MB\n", middle / 1024, last / 1024
    exit !(last <= middle * (1 + growth / 100) + 2048)
  }' "$work/rss.txt" || fail "memory keeps growing (samples in KB: $(tr '\n' ' ' <"$work/rss.txt"))"
echo "soak: passed"
