#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets, replays their seeds (the fuzz workflow), and
# runs each for a bounded time from its seed corpus; any finding (a crash, a failed check, a sanitizer report, a leak or
# a time-out) fails the step and prints the reproducer.
set -euo pipefail

. .ci/lib.sh
install_clang fuzzer

seconds=${FUZZ_SECONDS:-60}
cmake --workflow --preset fuzz

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
targets=(text_reader messages)
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target/corpus" "$work/$target/findings"
  cp tests/fuzz/corpus/$target/* "$work/$target/corpus/"
  # The targets run side by side; each is bounded by time and by input size.
  build/fuzz/tests/fuzz/${target}_fuzz -max_total_time="$seconds" -max_len=9000 -timeout=30 \
    -print_final_stats=1 -artifact_prefix="$work/$target/findings/" \
    "$work/$target/corpus" >"$work/$target/log" 2>&1 &
  pids+=($!)
done

failed=0
for k in "${!targets[@]}"; do
  target=${targets[$k]}
  status=0
  wait "${pids[$k]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target/log")
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/$target/findings")" ]; then
    echo "fuzz $target: FAILED (status $status)"
    tail -n 60 "$work/$target/log"
    for finding in "$work/$target/findings"/*; do
      [ -e "$finding" ] || continue
      echo "reproducer $(basename "$finding"), base64: $(base64 -w0 "$finding")"
    done
    failed=1
  else
    echo "fuzz $target: ${runs:-?} runs in ${seconds}s, no finding"
  fi
done
exit "$failed"
