#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-asan (scripts/asan_build.sh) and runs each for a
# bounded time.
# Usage: bash scripts/fuzz.sh [seconds per target, default 60] [target ...]
# Each target starts from its seed corpus in fuzz/seeds/<name> and keeps what it finds in
# build-asan/fuzz-corpus/<name>; a crash, leak or broken invariant stops the run with a failing status
# and leaves the input in build-asan/fuzz-artifacts/<name>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find fuzz -name '*_fuzz.cpp' -printf '%f\n' | sed 's/_fuzz\.cpp$//' | sort)
fi

source scripts/asan_build.sh
configure_asan
cmake --build "$asan_dir" -j"${RUVO_FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
for t in "${targets[@]}"; do
  mkdir -p "build-asan/fuzz-corpus/$t" "build-asan/fuzz-artifacts/$t"
  echo "== $t: ${seconds}s"
  log="build-asan/fuzz-artifacts/$t/last-run.log"
  status=0
  "$asan_dir/fuzz/${t}_fuzz" "build-asan/fuzz-corpus/$t" "fuzz/seeds/$t" -max_total_time="$seconds" \
    -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-asan/fuzz-artifacts/$t/" >"$log" 2>&1 || status=$?
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb|^#[0-9]+ +DONE' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz target $t failed (status $status); the input is in build-asan/fuzz-artifacts/$t/" >&2
    exit 1
  fi
done
