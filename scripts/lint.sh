#!/usr/bin/env bash
# Checks the written code rules; any difference or finding fails it:
#   format: every C++ file of the project against .clang-format (clang-format --dry-run);
#   tidy:   clang-tidy with the checks .clang-tidy names over src/, through the compile database
#           of build-lint (configured with clang, never built). Clean files are remembered in
#           build-lint/tidy-cache, so a second run checks only what changed.
# Usage: bash scripts/lint.sh [format|tidy|all]
set -euo pipefail
cd "$(dirname "$0")/.."
which="${1:-all}"
jobs="${RUVO_LINT_JOBS:-$(nproc)}"
# clang-format and clang-tidy come with the project's packages; the configure step needs the rest.
bash scripts/install-deps.sh
status=0

if [ "$which" = all ] || [ "$which" = format ]; then
  # Tracked files and new ones not yet added, but nothing git ignores (build trees).
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
    'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h' | sort -u)
  if clang-format --dry-run -Werror "${files[@]}"; then
    echo "clang-format: ${#files[@]} files formatted as .clang-format says"
  else
    echo "clang-format: files differ from .clang-format (clang-format -i FILE fixes them)"
    status=1
  fi
fi

if [ "$which" = all ] || [ "$which" = tidy ]; then
  CC=clang CXX=clang++ cmake -S . -B build-lint -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRUVO_BUILD_TESTS=OFF \
    -DRUVO_BUILD_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  python3 scripts/lint_tidy.py build-lint "$jobs" src || status=1
fi
exit "$status"
