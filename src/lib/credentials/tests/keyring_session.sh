#!/usr/bin/env bash
# Usage: keyring_session.sh [--locked] COMMAND [ARGS...]
#
# Runs COMMAND against a Secret Service of its own: a private D-Bus session and
# a keyring daemon in a temporary home, so that no keyring of the user is ever
# touched. The daemon is unlocked with a throwaway password. With --locked, a
# first session makes the keyring and stores one item in it, with the target
# name "locked-probe.tessaloom"; COMMAND then runs in a second session whose
# daemon was never unlocked and cannot prompt (there is no display).
set -euo pipefail

if [[ -n "${TESSALOOM_KEYRING_HOME:-}" ]]; then
  # Inside the private session.
  mode=$1
  shift
  log="$TESSALOOM_KEYRING_HOME/daemon.log"
  if [[ $mode == unlocked ]]; then
    printf 'keyring-of-a-test-run' |
      gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>>"$log" &
  else
    gnome-keyring-daemon --foreground --components=secrets </dev/null >/dev/null 2>>"$log" &
  fi
  daemon=$!
  trap 'kill "$daemon" 2>/dev/null || true; wait "$daemon" 2>/dev/null || true' EXIT
  # Wait until the daemon owns the service name, so that bus activation
  # starts no second one.
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
      break
    fi
    sleep 0.1
  done
  "$@"
  exit
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/runtime"

in_session() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u GNOME_KEYRING_CONTROL \
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" TESSALOOM_KEYRING_HOME="$home" \
    dbus-run-session -- "$0" "$@"
}

status=0
if [[ ${1:-} == --locked ]]; then
  shift
  in_session unlocked sh -c 'printf probe | secret-tool store --label=probe target_name locked-probe.tessaloom'
  in_session locked "$@" || status=$?
else
  in_session unlocked "$@" || status=$?
fi
if ((status != 0)) && [[ -s "$home/daemon.log" ]]; then
  echo "--- keyring daemon log:" >&2
  cat "$home/daemon.log" >&2
fi
exit "$status"
