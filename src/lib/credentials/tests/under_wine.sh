#!/usr/bin/env bash
# Usage: under_wine.sh WINE WINESERVER PROGRAM.exe
# Runs a Windows program under Wine in a throwaway prefix, without a display.
set -euo pipefail
wine=$1
wineserver=$2
shift 2

prefix=$(mktemp -d)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

status=0
timeout --kill-after=10 240 "$wine" "$@" || status=$?
exit "$status"
