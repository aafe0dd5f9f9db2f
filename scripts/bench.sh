#!/usr/bin/env bash
# Benchmarks (never run as tests): the in-process microbenchmarks of the "quarn" scheme path, then
# the end-to-end page benchmark, which runs the shell and the bare engine program (bench/bare_view)
# side by side on the same page and prints one table with the ratio shell / bare.
#   bash scripts/bench.sh [--runs N]     (arguments go to bench/page_bench/run.py)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/build_env.sh
# Release, as the figures in the issues were taken; the symbol table still names frames for perf.
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DRUVO_BUILD_TESTS=OFF -DRUVO_BUILD_BENCH=ON \
  -DCMAKE_EXE_LINKER_FLAGS="$ruvo_lld_flag" >/dev/null
nice -n 5 cmake --build build-bench -j2
for b in build-bench/bench/*_bench; do
  [ -x "$b" ] && "$b"
done
RUVO_BIN="$PWD/build-bench/ruvo" RUVOD_DEV_BIN="$PWD/build-bench/ruvod-dev" BARE_VIEW_BIN="$PWD/build-bench/bench/bare_view" \
  RUVO_SOURCE_DIR="$PWD" \
  dbus-run-session --config-file="$PWD/tests/integration/session.conf" -- python3 bench/page_bench/run.py "$@"
