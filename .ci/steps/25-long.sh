#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tests labelled long, which every other run leaves out: the fault test
# over more than 2^31 empty lines takes tens of seconds here, and far longer
# on a slow builder.
set -euo pipefail

. .ci/lib.sh
install_build_deps

cmake --workflow --preset release
ctest --test-dir build/release -L long --output-on-failure --no-tests=error
