#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when tests/qemu-skips.txt names a case that none of the test programs
# has, so that a case renamed or removed fails every build, not only the
# cross builds under qemu that read the list.
#   qemu_skips.sh <source dir> <test program>...
# SAYTALLY_LAUNCHER, where set, runs the programs (its words separated by
# blanks).
set -euo pipefail
. "$1/scripts/common.sh"
shift

listed=$(qemu_skips)
# --gtest_list_tests: a suite a line ("Suite." or "Prefix/Suite."), then its
# cases indented, a parameterized one with its parameter after '#'.
cases=$(for program in "$@"; do
  # shellcheck disable=SC2086
  ${SAYTALLY_LAUNCHER:-} "$program" --gtest_list_tests
done | awk '/^[^ ]/ { suite = $1; next } /^  [^ ]/ { print suite $1 }' | LC_ALL=C sort -u)
unknown=$(LC_ALL=C comm -23 <(echo "$listed") <(echo "$cases"))
[ -z "$unknown" ] || fail "tests/qemu-skips.txt names what no test program has: $(tr "\n" " " <<<"$unknown")"
echo "the $(wc -l <<<"$listed") cases of tests/qemu-skips.txt are cases of the test programs"
