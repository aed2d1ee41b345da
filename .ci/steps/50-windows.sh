#!/usr/bin/env bash
# Builds saytally.exe with MinGW-w64 and runs the Windows tests under Wine.
set -euo pipefail

missing=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(mingw-w64)
command -v wine >/dev/null || missing+=(wine)
[ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
[ -e /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine's first start creates its prefix and says so on standard error: once,
# here, before any test looks at standard error.
export WINEDEBUG=-all
wine wineboot --init >/dev/null 2>&1

cmake --workflow --preset mingw
