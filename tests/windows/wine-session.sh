#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Readies Wine for the tests: its prefix exists, and its server and background
# programs run apart from the tests. Started by the first program under test
# instead, those background programs would inherit its standard output and
# error and hold them open for seconds after it has ended.
#   wine-session.sh <wine> <wineserver>
# The build sets WINEPREFIX (a directory of its own) and WINEARCH.
set -eu
wine=$1
server=$2
export WINEDEBUG=-all
prefix=${WINEPREFIX:-${HOME:-/root}/.wine}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

boot() {
  "$wine" wineboot --init </dev/null >"$log" 2>&1 && return 0
  echo "wineboot --init failed in $prefix (WINEARCH=${WINEARCH:-unset}):" >&2
  cat "$log" >&2
  [ "${WINEARCH:-}" = win32 ] && echo "32-bit Wine needs wine32 (see cmake/targets.txt)" >&2
  return 1
}

if [ ! -d "$prefix" ]; then
  # Half made, it would be taken as ready the next time.
  boot || { rm -rf "$prefix"; exit 1; }
  "$server" -w
fi
# Stays up for a minute after the last program, then ends by itself. It may
# be running already.
"$server" -p60 </dev/null >/dev/null 2>&1 || true
boot
