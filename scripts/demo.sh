#!/usr/bin/env bash
# Installs what is missing, builds the app and starts it against the local
# stand-in of the cloud service on http://localhost:4000 (demo account:
# see tools/mock-service/README.md) and its update endpoint. Needs a
# display, X11 or Wayland; without a tray there, the app shows its window at
# start. Without a display, `--watch DIR` walks a user's road (sign in, first steps, the
# downloaded files, settings, logout) in the real app under a virtual
# display and writes a screenshot of each screen to DIR (relative to the
# folder the command was run from).
set -euo pipefail

setup() {
  bash scripts/setup.sh
  # The Node that setup brought where the system's is too old.
  if [[ -x .tools/node/bin/node ]]; then PATH="$PWD/.tools/node/bin:$PATH"; fi
}

if [[ "${1:-}" == "--watch" ]]; then
  shots="$(realpath -m -- "${2:-demo-screenshots}")"
  cd "$(dirname "$0")/.."
  setup
  cmake --preset default
  cmake --build --preset default --target tessaloom_probe_unreported
  TESSALOOM_PROBE=build/tests/e2e/tessaloom_probe_unreported node tests/e2e/road_watch.mjs "$shots"
  exit
fi
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set); 'bash scripts/demo.sh --watch DIR' runs the app under a virtual display and writes screenshots of a user's road to DIR."
  exit 1
fi

setup
cmake --preset default
cmake --build --preset default --target tessaloom

node tools/mock-service/server.mjs --port 4000 >/dev/null &
service=$!
# The update endpoint, reached through its proxy, offers no update.
coproc updates {
  exec node tools/mock-service/update-server.mjs --authority build/http-test-authority \
    --key-dir build/update-test-key --case no-update
}
trap 'kill "$service" "$updates_PID" 2>/dev/null || true' EXIT
read -r ports <&"${updates[0]}"
proxy_port=$(node -e 'console.log(JSON.parse(process.argv[1]).proxy)' "$ports")
cat <<'HOW'
Tessaloom runs against the local service on http://localhost:4000.
Click its tray icon (on a desktop without a tray its window is open
already: closing it ends the app), sign in as demo@tessaloom.test with the password
tessaloom-demo, choose a download folder and press "Weiter": the five demo
files arrive within a few seconds. Quit from the tray icon's right-click menu.
HOW
HTTPS_PROXY="http://127.0.0.1:$proxy_port" build/src/tessaloom
