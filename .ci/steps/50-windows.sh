#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds saytally.exe with MinGW-w64 and runs the Windows tests under Wine.
set -euo pipefail

. .ci/lib.sh
need mingw-w64 command -v x86_64-w64-mingw32-g++-posix
need wine command -v wine
need wine64 test -x /usr/lib/wine/wine64
need googletest test -e /usr/src/googletest/CMakeLists.txt
install_missing --no-install-recommends

# Wine's first start creates its prefix and says so on standard error: once,
# here, before any test looks at standard error.
export WINEDEBUG=-all
wine wineboot --init >/dev/null 2>&1

cmake --workflow --preset mingw
