#!/usr/bin/env bash
# Builds ruvo shell and runs every test: unit tests (no display), the page runtime's Node tests,
# and the integration tests, which start Xvfb, openbox and a private session bus themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build="${RUVO_TEST_BUILD_DIR:-build-test}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
# Unit tests in parallel; integration tests one at a time, since each drives a real engine on a
# 2-core machine and timing-sensitive window-manager steps suffer under load.
(cd "$build" && ctest -L unit -j"$(nproc)" --output-on-failure --timeout 120)
(cd "$build" && ctest -L integration --output-on-failure --timeout 600)
# The sanitizer suites (scripts/sanitize.sh) and the fuzz smoke run (scripts/fuzz.sh) are their
# own commands for now: they join this run once they have passed end to end on a clean machine.
