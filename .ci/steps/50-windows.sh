#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds saytally.exe with MinGW-w64 and runs the Windows tests under Wine, in
# a Wine prefix of the build's own that the tests set up.
set -euo pipefail

. .ci/lib.sh
# The end-to-end tests run against saytally.exe from a build for this machine.
install_build_deps
# The 64-bit MinGW-w64 C++ compiler, posix threads, with its binutils.
need g++-mingw-w64-x86-64-posix command -v x86_64-w64-mingw32-g++-posix
need wine command -v wine
need wine64 test -x /usr/lib/wine/wine64
need googletest test -e /usr/src/googletest/CMakeLists.txt
install_missing

cmake --workflow --preset mingw
