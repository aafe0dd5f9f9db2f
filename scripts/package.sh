#!/usr/bin/env bash
# Builds the Debian package ruvo_<version>_<arch>.deb (CPack; its dependencies are computed from
# the libraries the binary links) and prints its path.
# Usage: scripts/package.sh [build dir]   (default build-package; an existing build tree is
# reused as it is configured, so the test command packages the binary it tested)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh >&2
build="${1:-build-package}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUVO_BUILD_TESTS=OFF >&2
fi
cmake --build "$build" -j"$(nproc)" --target ruvo ruvo_manpage >&2
(cd "$build" && cpack -G DEB >&2)
version="$(sed -n 's/^RUVO_VERSION:STRING=//p' "$build/CMakeCache.txt")"
deb="$build/ruvo_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package.sh: $deb was not made" >&2; exit 1; }
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
