#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests labelled long, which every other run leaves out: the fault test
# that counts 2^31 + 7 empty lines read from a pipe takes some 6 s on an
# x86-64 machine, about a minute on arm64 under qemu (not run here), and
# longer on a slow builder.
set -euo pipefail

. .ci/lib.sh
install_build_deps

cmake --workflow --preset release
ctest --test-dir build/release -L long --output-on-failure --no-tests=error
