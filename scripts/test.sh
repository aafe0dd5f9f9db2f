#!/usr/bin/env bash
# Builds ruvo shell and runs every test: the unit tests (no display) under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded ones again under ThreadSanitizer, a short run of every
# fuzz target, the page runtime's Node and TypeScript checks, the install tree, and the
# integration tests, which start Xvfb, openbox and a private session bus themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(nproc)"
# Each stage's wall time, so that a slower run shows where it lost its minutes.
stage_start=$SECONDS
stage_done() {
  echo "== stage done: $1 ($((SECONDS - stage_start)) s)"
  stage_start=$SECONDS
}
build="${RUVO_TEST_BUILD_DIR:-build-test}"

# The shell as it ships (optimised, no sanitizer) for the integration tests. The unit tests are
# compiled once, in the sanitizer tree below, rather than a second time here: on a 2-core machine
# that second compile would cost more than every sanitizer run together. A compiler warning in
# project code fails the build (system and package headers are included as system headers).
source scripts/build_env.sh
# Ninja from here on; a tree configured by an older version of this script for Make is set up anew.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi
# Line tables only (-g1): a crash report still names file and line, and the compile is a sixth
# quicker than with full debug information (measured on a test file: 12.7 s against 10.7 s).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXE_LINKER_FLAGS="$ruvo_lld_flag" >/dev/null
cmake --build "$build" -j"$jobs" --target ruvo ruvod-dev ruvo_manpage
stage_done "build"
(cd "$build" && ctest -R '^(js|types|install)\.' -j"$jobs" --output-on-failure --timeout 300)
stage_done "js, types and install checks"
# One at a time: each drives a real engine, and timing-sensitive window-manager steps suffer
# under load on a 2-core machine.
(cd "$build" && ctest -L integration --output-on-failure --timeout 600)
stage_done "integration"

# build-asan (clang): every unit test and fuzz seed run under ASan + UBSan with leaks checked;
# build-tsan: the tests that run code on several threads. Then each fuzz target for a few
# seconds from its seeds (`bash scripts/fuzz.sh SECONDS` runs them for longer).
bash scripts/sanitize.sh all
stage_done "sanitizers"
bash scripts/fuzz.sh "${RUVO_FUZZ_SMOKE_SECONDS:-10}"
stage_done "fuzz"
