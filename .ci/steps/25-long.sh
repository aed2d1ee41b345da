#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fault test over more than 2^31 empty lines, which a plain ctest leaves
# out: it takes tens of seconds here, and far longer on a slow builder.
set -euo pipefail

. .ci/lib.sh
install_build_deps

cmake --preset release -DSAYTALLY_LONG_TESTS=ON >/dev/null
cmake --build --preset release
start=$SECONDS
ctest --test-dir build/release -L long --output-on-failure --no-tests=error
echo "long tests: $((SECONDS - start)) s"
