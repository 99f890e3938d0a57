#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in
# build-fuzz and runs each for SECONDS (default 30) from the seed corpus in fuzz/corpus/<target>.
# Fails on the first crash, leak, undefined behaviour, time-out or memory blow-up; the input that
# caused it is kept as build-fuzz/artifacts/<target>-crash-... (or leak-, timeout-, oom-).
# New inputs found go to build-fuzz/corpus/<target>, never into the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
[ -n "${ORN_SKIP_SETUP:-}" ] || bash scripts/setup.sh

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORN_TESTS=OFF -DORN_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzzers

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
command -v llvm-symbolizer-14 >/dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-14)
mkdir -p build-fuzz/artifacts
# The targets that read files write each input into a folder under this one (in memory where
# possible); it goes at the end even when a target crashed and left its files.
ORN_FUZZ_TMP=$(mktemp -d /dev/shm/orn-fuzz-run-XXXXXX 2>/dev/null || mktemp -d /tmp/orn-fuzz-run-XXXXXX)
export ORN_FUZZ_TMP
trap 'rm -rf "$ORN_FUZZ_TMP"' EXIT
failed=()
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  fuzzer=build-fuzz/fuzz/fuzz_$target
  [ -x "$fuzzer" ] || { echo "no fuzzer for the corpus $seeds" >&2; failed+=("$target"); continue; }
  mkdir -p "build-fuzz/corpus/$target"
  echo "== fuzz_$target for $seconds s"
  # -timeout: one input taking longer than 10 s is a hang; -malloc_limit_mb and -rss_limit_mb:
  # memory blow-ups count as failures (the largest image accepted needs less than a third).
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=512 -rss_limit_mb=3072 -max_len=65536 \
      -artifact_prefix="build-fuzz/artifacts/$target-" -print_final_stats=1 \
      "build-fuzz/corpus/$target" "$seeds" >"build-fuzz/fuzz_$target.log" 2>&1; then
    tail -n 60 "build-fuzz/fuzz_$target.log" >&2
    failed+=("$target")
  fi
  grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "build-fuzz/fuzz_$target.log" | tr '\n' ' '
  echo
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAIL: fuzz targets found faults: ${failed[*]} (inputs in build-fuzz/artifacts/)" >&2
  exit 1
fi
echo "fuzz: every target ran $seconds s without a fault"
