#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it against the local
# stand-in of the cloud service on http://localhost:4000 (demo account:
# see tools/mock-service/README.md) and its update endpoint. Needs a
# graphical session with a tray.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default --target tessaloom

node tools/mock-service/server.mjs --port 4000 &
service=$!
# The update endpoint, reached through its proxy, offers no update.
coproc updates {
  exec node tools/mock-service/update-server.mjs --authority build/http-test-authority \
    --key-dir build/update-test-key --case no-update
}
trap 'kill "$service" "$updates_PID" 2>/dev/null || true' EXIT
read -r ports <&"${updates[0]}"
proxy_port=$(node -e 'console.log(JSON.parse(process.argv[1]).proxy)' "$ports")
HTTPS_PROXY="http://127.0.0.1:$proxy_port" build/src/tessaloom
