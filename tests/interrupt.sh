#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Shows that an interrupted run finds its message file: starts the command on
# a named pipe that never ends, sends the signal once the program has the
# pipe open, and checks for status 99, nothing on standard output and the
# message on standard error.
#   interrupt.sh <signal> <message> <command>...
# The pipe's name, relative to the working directory, is the command's last
# argument; a launcher (qemu, Wine) may come first, as the program may run in
# a process of its own (Wine).
set -euo pipefail

# Before the cd: found beside this script.
. "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"
signal=$1 message=$2
shift 2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

mkfifo fifo
# Held open here, so that the program's read waits instead of ending.
exec 9<>fifo
# A background job of a script starts with SIGINT and SIGQUIT ignored, which
# the program would keep.
env --default-signal "$@" fifo >out 2>err 9>&- &
pid=$!

# The process that has the pipe open is the program, whatever launched it;
# Wine's server holds a copy of every handle of its programs.
holder=
for _ in $(seq 1500); do
  for proc in /proc/[0-9]*; do
    [ "${proc#/proc/}" = $$ ] && continue
    case $(readlink "$proc/exe" 2>/dev/null) in *wineserver*) continue ;; esac
    for fd in "$proc"/fd/*; do
      [ "$fd" -ef fifo ] && holder=${proc#/proc/} && break 3
    done 2>/dev/null
  done
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.02
done
[ -n "$holder" ] || { wait "$pid" || true; fail "SIG$signal: the program never opened the pipe: $(cat err)"; }
kill -s "$signal" "$holder"

ended=
for _ in $(seq 1500); do
  kill -0 "$pid" 2>/dev/null || { ended=1 && break; }
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo ended)
  [ "$state" = Z ] && ended=1 && break
  sleep 0.02
done
[ -n "$ended" ] || { kill -s KILL "$pid" "$holder" 2>/dev/null || true; fail "SIG$signal: still running 30 s after it"; }
status=0
wait "$pid" || status=$?
exec 9>&-

printf '%s\r\n' "$message" >want.err
[ "$status" = 99 ] || fail "SIG$signal: status $status, wanted 99; stderr: $(od -c err)"
[ ! -s out ] || fail "SIG$signal: stdout: $(od -c out)"
cmp -s err want.err || fail "SIG$signal: stderr: $(od -c err)"
echo "ok: SIG$signal gave status 99 and \"$message\""
