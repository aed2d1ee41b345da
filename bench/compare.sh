#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times builds of saytally side by side, with the read floor, its two bounds
# for a reader that looks at every byte (read_blocks scan and copy) and grep
# in the same run, and prints per corpus the bounds ÷ floor, and each build's
# wall ÷ floor, ÷ copy, grep ÷ it and its wall ÷ the first build's: the lowest
# and highest over three sessions, each the median of its rounds.
#
#   taskset -c 12-14 bench/compare.sh [-r ROUNDS] [-G] BUILD... -- CORPUS...
#
# -G leaves grep out: on a file of empty lines alone it takes ten seconds a
# run, longer than all the rest.
#
# The floor is build/bench's, made with the bench preset, or with
# SAYTALLY_BENCH_BUILD=DIR that of the suite built in DIR.
#
# A round runs every command once, in turn, so that a machine whose speed
# drifts (a virtual one on a busy host) slows all of them alike; timing each
# command's runs one after another, as hyperfine does, let a build look 30%
# faster than itself here. Judge a change on these figures, not on
# instructions: the reader's cost per piece is latency, which instruction
# counts do not show. Run nothing else meanwhile. Every output goes through a
# pipe (GNU grep stops at the first match when its output is /dev/null).
set -euo pipefail
own_build=${SAYTALLY_BENCH_BUILD:+$(realpath "$SAYTALLY_BENCH_BUILD")}
cd "$(dirname "$0")/.."
. bench/common.sh

rounds=10
grep=true
while [ "${1:-}" = "-r" ] || [ "${1:-}" = "-G" ]; do
  if [ "$1" = "-r" ]; then
    rounds=$2
    shift 2
  else
    grep=false
    shift
  fi
done
builds=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  builds+=("$(realpath "$1")")
  shift
done
[ $# -gt 0 ] && shift
if [ ${#builds[@]} -eq 0 ] || [ $# -eq 0 ]; then
  echo "usage: bench/compare.sh [-r ROUNDS] [-G] BUILD... -- CORPUS..." >&2
  exit 1
fi
if [ -n "$own_build" ]; then
  floor=$own_build/bench/read_blocks
  cmake --build "$own_build" --target read_blocks >/dev/null
else
  floor=build/bench/bench/read_blocks
  [ -x "$floor" ] || cmake --workflow --preset bench >/dev/null
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Seconds that the command line $1 takes.
seconds() {
  local start=$EPOCHREALTIME
  eval "$1" >/dev/null || true  # grep -c fails when it counts nothing
  local stop=$EPOCHREALTIME
  awk -v a="$start" -v b="$stop" 'BEGIN { printf "%.6f\n", b - a }'
}

sessions=3
for f in "$@"; do
  # Without grep its place holds a command that takes no time.
  grep_command="LC_ALL=C grep -c \$'^\\r\$' $f | cat"
  $grep || grep_command=true
  commands=("$floor $f | cat" "$floor $f scan | cat" "$floor $f copy | cat" "$grep_command")
  for b in "${builds[@]}"; do
    # Every build must give the first one's report before its time counts.
    if [ "$("$b" "$f")" != "$("${builds[0]}" "$f")" ]; then
      echo "compare: $b and ${builds[0]} disagree on $f" >&2
      exit 1
    fi
    commands+=("$b $f | cat")
  done
  name=$(basename "$f")
  for s in $(seq "$sessions"); do
    for c in "${!commands[@]}"; do seconds "${commands[$c]}" >/dev/null; done  # warm-up
    for r in $(seq "$rounds"); do
      for c in "${!commands[@]}"; do seconds "${commands[$c]}" >>"$out/$name-$s-$c"; done
    done
    for c in "${!commands[@]}"; do printf '%s ' "$(median "$out/$name-$s-$c")"; done >>"$out/$name"
    echo >>"$out/$name"
  done
done

echo "Rounds: $rounds a session, $sessions sessions$($grep || echo ", grep left out"). Builds:"
for i in "${!builds[@]}"; do echo "- $i: ${builds[$i]}"; done
echo
echo "| corpus | build | floor (s) | scan ÷ floor | copy ÷ floor | build (s) | build ÷ floor | build ÷ copy | grep ÷ build | build ÷ build 0 |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for f in "$@"; do
  # A line per session, its medians: floor, scan, copy, grep, then the builds.
  awk -v name="$(basename "$f")" -v n="${#builds[@]}" -v grep="$grep" '
    function span(k, d) { return sprintf(lo[k] == hi[k] ? "%." d "f" : "%." d "f-%." d "f", lo[k], hi[k]) }
    function keep(k, v) { if (!(k in lo) || v < lo[k]) lo[k] = v; if (!(k in hi) || v > hi[k]) hi[k] = v }
    { keep("floor", $1); keep("scan", $2 / $1); keep("copy", $3 / $1)
      for (b = 0; b < n; b++) {
        t = $(5 + b); keep("t" b, t); keep("f" b, t / $1); keep("c" b, t / $3); keep("g" b, $4 / t)
        keep("r" b, t / $5)
      } }
    END { for (b = 0; b < n; b++)
            printf "| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s |\n", name, b, span("floor", 3),
                   span("scan", 2), span("copy", 2), span("t" b, 3), span("f" b, 2), span("c" b, 2),
                   grep == "true" ? span("g" b, 2) : "-", span("r" b, 2) }' "$out/$(basename "$f")"
done
