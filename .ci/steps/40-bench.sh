#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark suite, quick check only: builds it, makes a small corpus and
# checks saytally's count against grep's and the generator's. The timed run
# (bench/run.sh without --quick) is for people, not CI.
set -euo pipefail

. .ci/lib.sh
install_build_deps
need libbenchmark-dev test -e /usr/include/benchmark/benchmark.h
install_missing

bench/run.sh --quick
