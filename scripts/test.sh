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
# The unit tests again under AddressSanitizer/UndefinedBehaviorSanitizer and the threaded ones
# under ThreadSanitizer, each in its own build folder; then a short run of every fuzz target.
bash scripts/sanitize.sh
bash scripts/fuzz.sh "${RUVO_FUZZ_SMOKE_SECONDS:-5}"
