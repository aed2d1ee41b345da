#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Readies Wine for the tests: its prefix exists, and its server and background
# programs run apart from the tests. Started by the first program under test
# instead, those background programs would inherit its standard output and
# error and hold them open for seconds after it has ended.
#   wine-session.sh <wine> <wineserver>
set -eu
wine=$1
server=$2
export WINEDEBUG=-all
prefix=${WINEPREFIX:-${HOME:-/root}/.wine}
if [ ! -d "$prefix" ]; then
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  "$server" -w
fi
# Stays up for a minute after the last program, then ends by itself. It may
# be running already.
"$server" -p60 </dev/null >/dev/null 2>&1 || true
"$wine" wineboot --init </dev/null >/dev/null 2>&1
