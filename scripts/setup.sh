#!/usr/bin/env bash
# Installs everything the build, the demo and the tests need. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake g++ ninja-build pkg-config git ca-certificates openssl
  libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev libsodium-dev
  libbrotli-dev nlohmann-json3-dev libsecret-1-dev libarchive-dev libpng-dev
  libgtest-dev libgmock-dev libicu-dev
  # desktop tests under a virtual display
  xvfb xauth trayer openbox xcompmgr xdotool imagemagick x11-utils dbus dbus-x11
  gnome-keyring libsecret-tools chromium
  # Windows credential store: cross-built, tested under Wine
  mingw-w64 wine64
  # benchmarks: the reference downloads
  curl
  # update tests: installer signatures made by a real peer
  minisign
)

# Node.js with npm for the front end; a machine that has them from another
# package keeps them (Debian's npm would conflict with such a nodejs).
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Front-end packages, exactly as locked.
if [[ ! -d web/node_modules ]] || [[ web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --no-audit --no-fund)
fi
