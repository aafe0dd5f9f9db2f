#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test ruvo shell.
# Idempotent: packages already present are left alone.
set -euo pipefail
pkgs=(
  build-essential cmake pkg-config git ccache
  libgtk-4-dev libwebkitgtk-6.0-dev libsoup-3.0-dev libglib2.0-dev libx11-dev
  nlohmann-json3-dev libgcrypt20-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb openbox dbus dbus-x11 x11-utils xdotool wmctrl libglib2.0-bin
  mutter python3-gi gir1.2-gtk-4.0 at-spi2-core python3-pyatspi gsettings-desktop-schemas
  python3 nodejs openssl ca-certificates
  clang libclang-rt-14-dev ninja-build lld clang-format clang-tidy
  dpkg-dev desktop-file-utils appstream groff-base bsdextrautils
)
# npm fetches the pinned TypeScript compiler. A Node.js build that bundles its own npm conflicts
# with Debian's npm package, so the package is only asked for when the command is missing.
command -v npm >/dev/null 2>&1 || pkgs+=(npm)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
