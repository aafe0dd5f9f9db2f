#!/usr/bin/env bash
# Checks the page runtime's TypeScript declarations with the compiler pinned in package-lock.json:
# the typed example must compile, and the declarations must list exactly what runtime.js exports.
# Usage: run.sh <work dir>   (the compiler is installed there, not in the source tree)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$1"
mkdir -p "$work"
# A fresh install whenever the pinned versions change; otherwise the installed compiler is reused.
if ! cmp -s "$here/package-lock.json" "$work/package-lock.json" || [ ! -x "$work/node_modules/.bin/tsc" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/"
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
fi
"$work/node_modules/.bin/tsc" --version
"$work/node_modules/.bin/tsc" -p "$here/tsconfig.json"
cd "$work" && node "$here/check_exports.mjs" "$here/../../web/runtime/runtime.js" "$here/../../web/runtime/runtime.d.ts"
