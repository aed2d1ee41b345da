#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole test suite again, built with AddressSanitizer and UBSan (clang).
set -euo pipefail

. .ci/lib.sh
need clang command -v clang++
need libclang-rt-dev has_glob "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.asan-x86_64.a"
need libgtest-dev test -e /usr/include/gtest/gtest.h
install_missing

cmake --workflow --preset asan
