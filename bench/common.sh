# SPDX-License-Identifier: MIT
# Sourced by bench/run.sh and bench/compare.sh: what both reckon with.

# median [<file>...]: the median of the numbers, one a line, in the files or
# on standard input; of an even count, the mean of the middle two.
median() {
  sort -g "$@" | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
