#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program and all its tests built for other CPUs and run here: aarch64,
# armhf and big-endian s390x Linux under qemu (started as a command; nothing
# is registered with the kernel), i686 Linux directly on this kernel, and
# 32-bit Windows under 32-bit Wine. Each skipped case is listed with its reason.
set -euo pipefail

. .ci/lib.sh
start=$SECONDS
# GoogleTest for the build for this machine inside mingw-i686; strace and
# mandoc for the cases that run on i686.
install_build_deps
for triplet in aarch64-linux-gnu arm-linux-gnueabihf i686-linux-gnu s390x-linux-gnu; do
  need "g++-$triplet" command -v "$triplet-g++"
done
need qemu-user-static command -v qemu-s390x-static
# The 32-bit MinGW-w64 C++ compiler, posix threads, with its binutils.
need g++-mingw-w64-i686-posix command -v i686-w64-mingw32-g++-posix
need googletest test -e /usr/src/googletest/CMakeLists.txt
need wine command -v wine
need wine32:i386 test -x /usr/lib/wine/wine
# 32-bit Wine comes from the i386 architecture.
if [[ " ${missing[*]} " == *" wine32:i386 "* ]] &&
  ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  dpkg --add-architecture i386
fi
install_missing
echo "installs: $((SECONDS - start)) s"

# skip_reasons <build dir>: each case the last test run skipped or left out,
# and why.
skip_reasons() {
  awk 'function where() { return index(test, name) ? test : test ": " name }
       /^[0-9]+\/[0-9]+ Test: / { test = $3; name = "" }
       /^\[ RUN      \] / { name = $4 }
       /^\[   NOTE   \] / { sub(/^\[   NOTE   \] /, ""); print "  left out of " where() ": " $0 }
       /: Skipped$/ { reason = 1; next }
       /^Google Test trace:/ { reason = 0 }
       /^\[  SKIPPED \] / { if (why != "") print "  skipped " where() ": " why; reason = 0; why = "" }
       reason { why = why (why == "" ? "" : " ") $0 }' "$1/Testing/Temporary/LastTest.log"
}

for target in linux-aarch64 linux-armhf linux-i686 linux-s390x mingw-i686; do
  echo "== $target"
  start=$SECONDS
  cmake --workflow --preset "$target"
  echo "$target: configure, build and test in $((SECONDS - start)) s"
  skip_reasons "build/$target"
done
