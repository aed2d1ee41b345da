#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite again, built with AddressSanitizer and UBSan (clang).
set -euo pipefail

. .ci/lib.sh
install_clang asan

cmake --workflow --preset asan
