#!/usr/bin/env bash
# Runs the unit tests under the sanitizers, each in a build folder of its own:
#   build-asan: every unit test under AddressSanitizer + UndefinedBehaviorSanitizer, leaks checked;
#   build-tsan: the tests that run code on several threads, under ThreadSanitizer.
# Any report fails the run. Only the unit-test executables are built (-O1 and line tables only,
# so it stays quick; reports still name file and line).
# Usage: bash scripts/sanitize.sh [asan|tsan|all]
set -euo pipefail
cd "$(dirname "$0")/.."
which="${1:-all}"
jobs="${RUVO_SANITIZE_JOBS:-$(nproc)}"
source scripts/asan_build.sh

# The unit-test executables and the fuzz targets' seed runs; not the shell or the stand-in server.
unit_targets() {
  find tests/unit -name '*_test.cpp' -printf '%f\n' | sed 's/\.cpp$//' | sort
  find fuzz -name "*_fuzz.cpp" -printf "%f\n" | sed "s/\.cpp$/_seeds/"
}

configure() { # dir, sanitizer flags
  local dir="$1" flags="$2"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUVO_BUILD_TESTS=ON -DRUVO_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags $ruvo_lld_flag" >/dev/null
}

supp="$PWD/tests/sanitizers"
# A report ends the process with a failing status, so ctest counts it as a failed test.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=23:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0:exitcode=23"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=24"
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$supp/tsan.supp"
# GLib's slice allocator hides memory from the leak checker; plain malloc lets it see everything.
export G_SLICE=always-malloc
# GIO loads its modules (proxy, TLS, settings back-ends) once per process and keeps them for good
# by design; the leak checker may count them as leaks (seen: a proxy lookup behind a local HTTP
# request), with stacks cut off inside GLib that no suppression can name. No unit test needs
# them, so the tests run with none.
GIO_MODULE_DIR="$(mktemp -d)"
export GIO_MODULE_DIR
trap 'rmdir "$GIO_MODULE_DIR" 2>/dev/null || true' EXIT

if [ "$which" = all ] || [ "$which" = asan ]; then
  configure_asan
  cmake --build "$asan_dir" -j"$jobs" --target $(unit_targets)
  # Not the Node, TypeScript and install-tree checks: they run no compiled code of ours (the
  # install tree needs the shell itself, which this tree does not build).
  (cd "$asan_dir" && ctest -L unit -E '^(js|types|install)\.' -j"$jobs" --output-on-failure --timeout 300)
fi

if [ "$which" = all ] || [ "$which" = tsan ]; then
  # The executables holding tests that run code on several threads.
  tsan_targets=(gui_thread_test pending_scripts_test bounded_queue_test chunk_store_test call_handler_test
    call_registry_test runtime_transport_test events_object_test buffer_pool_test window_event_hub_test
    handoff_listener_test log_test debouncer_test worker_pool_test application_test scheme_chain_test
    dialog_object_test in_flight_limit_test)
  # Parallel calls, chunk races, the sweeper, the event queue, the call registry, GUI-thread dispatch,
  # the worker pool, the log's one-line-at-a-time sink, answers given later from another thread and
  # the bound on records in flight.
  filter='^(GuiThread|PendingScripts|BoundedQueue|ChunkStore|Dispatcher|CallRegistry|CallHandler|TransportTest|BufferPool|EventBus|EventsObject|WindowEventHub|HandoffListener|FormatB|Debouncer|WorkerPool|ApplicationTest|SchemeChainTest|DialogObject|InFlightLimit)'
  configure build-tsan "-fsanitize=thread -fno-omit-frame-pointer"
  cmake --build build-tsan -j"$jobs" --target "${tsan_targets[@]}"
  (cd build-tsan && ctest -L unit -R "$filter" -E 'DeathTest' -j"$jobs" --output-on-failure --timeout 300)
fi
