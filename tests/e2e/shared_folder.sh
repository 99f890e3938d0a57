#!/usr/bin/env bash
# Two runs on one shared folder from different process spaces, as two nodes of a cluster or two
# containers: one run's clean-up never takes the other's live temporary. The first paints a
# poster in a PID namespace of its own, under a process id that means nothing here; a second run
# from here paints into the same folder meanwhile, cleaning up as it starts; the poster must still
# be written whole. Skipped where PID namespaces cannot be made (they need root).
# Usage: shared_folder.sh PATH/TO/ornalis2
set -u
source "$(dirname "$0")/common.bash"

e2e_setup shared_folder "${1:?usage: shared_folder.sh PATH/TO/ornalis2}" unshare
if ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    echo "SKIP: no PID namespace can be made here (unshare --pid --fork --mount-proc needs root)"
    exit 0
fi
out="$work/shared"
mkdir "$out"
line="511170004,428600007,154380003,11610005,16777216,0.000000"
# In the namespace the program runs as a child with a high process id, one no process has here.
unshare --pid --fork --mount-proc bash -c \
    "echo 299999 >/proc/sys/kernel/ns_last_pid 2>/dev/null; '$work/ornalis2' --render '$line' --size 4096 4096 --out '$out/poster.png'; exit \$?" \
    >"$work/poster.log" 2>&1 &
poster_pid=$!
temporary=""
for _ in $(seq 1 600); do
    temporary=$(ls -A "$out" | grep '^\.ornalis2-render-' | head -n 1)
    [ -n "$temporary" ] && break
    e2e_alive "$poster_pid" || fail "the poster run ended before it made its temporary: $(cat "$work/poster.log")"
    sleep 0.1
done
[ -n "$temporary" ] || fail "the poster run made no temporary within 60 s"
id=$(echo "$temporary" | sed -E 's/^\.ornalis2-render-([0-9]+)-.*/\1/')
if kill -0 "$id" 2>/dev/null; then echo "note: process $id also runs here; the case is weaker"; fi
echo "the poster's temporary $temporary names process $id of another process space"

# The second run starts in the same folder, and its start removes the temporaries of ended runs.
"$work/ornalis2" --render "1,2,3,4,2000,1.000000" --size 64 64 --out "$out/small.png" >"$work/small.log" 2>&1 ||
    fail "the small render failed: $(cat "$work/small.log")"
[ -e "$out/$temporary" ] || { e2e_alive "$poster_pid" && fail "the live run's temporary $temporary was removed"; }

wait "$poster_pid"
code=$?
[ "$code" -eq 0 ] || fail "the poster run ended with $code: $(cat "$work/poster.log")"
[ -s "$out/poster.png" ] || fail "the poster was not written"
[ -z "$(ls -A "$out" | grep '^\.ornalis2-render-')" ] || fail "a temporary was left: $(ls -A "$out")"
echo "PASS: the poster of another process space was written whole while a run here cleaned up"
