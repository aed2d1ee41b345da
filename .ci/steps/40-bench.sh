#!/usr/bin/env bash
# The benchmark suite, quick check only: builds it, makes a small corpus and
# checks saytally's count against grep's and the generator's. The timed run
# (bench/run.sh without --quick) is for people, not CI.
set -euo pipefail

missing=()
[ -e /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
command -v cmake >/dev/null || missing+=(cmake)
command -v g++ >/dev/null || missing+=(g++)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

bench/run.sh --quick
