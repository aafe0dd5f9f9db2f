#!/usr/bin/env bash
# Builds ruvo shell and opens it on the bundled demo server (tools/ruvod-dev serving web/demo).
# Extra arguments go to the shell, e.g. scripts/run.sh --capture
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target ruvo ruvod-dev

port="${RUVOD_DEV_PORT:-8517}"
./build/ruvod-dev --port "$port" --root "$PWD/web/demo" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.3
RUVO_SERVER="http://127.0.0.1:$port/" ./build/ruvo "$@"
