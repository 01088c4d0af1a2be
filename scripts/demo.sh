#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it against the local
# stand-in of the cloud service on http://localhost:4000 (demo account:
# see tools/mock-service/README.md). Needs a graphical session with a tray.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default --target tessaloom

node tools/mock-service/server.mjs --port 4000 &
service=$!
trap 'kill "$service" 2>/dev/null || true' EXIT
build/src/tessaloom
