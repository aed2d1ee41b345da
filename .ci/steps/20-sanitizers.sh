#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite again, built with AddressSanitizer and UBSan (clang).
set -euo pipefail

. .ci/lib.sh
install_build_deps
need clang command -v clang++
need libclang-rt-dev has_glob "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a"
install_missing

cmake --workflow --preset asan
