#!/usr/bin/env bash
# Checks our arctangent, sine and cosine against __float128 for every float argument (several
# minutes a thread). Options go to the tool: --threads N, --function atan|sincos, --sample N, --find-hard.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Release -DORN_TESTS=OFF >/dev/null
cmake --build build-check --target check_trig
build-check/tools/check_trig "$@"
