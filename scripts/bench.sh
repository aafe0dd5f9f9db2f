#!/usr/bin/env bash
# Benchmarks (never run as tests): the in-process handler chain and the end-to-end page benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$(nproc)"
for b in build-bench/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
if [ -f bench/page_bench/run.py ]; then
  RUVO_BIN="$PWD/build-bench/ruvo" RUVOD_DEV_BIN="$PWD/build-bench/ruvod-dev" RUVO_SOURCE_DIR="$PWD" \
    dbus-run-session --config-file="$PWD/tests/integration/session.conf" -- python3 bench/page_bench/run.py
fi
