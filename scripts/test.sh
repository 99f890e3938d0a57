#!/usr/bin/env bash
# Sets up, builds and runs every test: a Release build with the end-to-end tests, the same
# pictures from the render-only build on x86-64 and aarch64, then the unit tests again built with
# AddressSanitizer and UndefinedBehaviorSanitizer, failing on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Each step's start, so that a slow step shows in the log (CI has a time limit).
start=$SECONDS
step() { echo "== test.sh: $* (at $((SECONDS - start)) s)"; }

# Compiles go through ccache where it is installed (setup.sh installs it): a second run on the
# same machine, from any folder, builds from the cache. Paths are taken relative to the source
# tree, so a fresh clone elsewhere hits the same entries.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi

step "Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_TESTS=ON "${launcher[@]}" >/dev/null
cmake --build build -j "$jobs"
step "unit tests"
(cd build && ctest --output-on-failure -j "$jobs" --label-exclude e2e)
step "end-to-end tests"
(cd build && ctest --output-on-failure --label-regex e2e)
# The render-only build for x86-64 and, cross-compiled, for aarch64 under qemu: the same PNGs.
step "render-only builds, x86-64 and aarch64"
bash scripts/arm_check.sh build
# The Debian package from that build: unpacked and run, and lintian's report.
step "Debian package"
bash scripts/package.sh --check build

step "sanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORN_TESTS=ON -DORN_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
step "unit tests under the sanitizers"
(cd build-asan && ctest --output-on-failure -j "$jobs" --label-exclude e2e)

# Each fuzz target for 30 s (clang, ASan and UBSan), then the real program soaked for a minute.
step "fuzzing"
bash scripts/fuzz.sh 30
step "soak"
bash scripts/soak.sh 60 build/bin/ornalis2
step "all passed"
