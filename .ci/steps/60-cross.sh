#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The program and all its tests built for every other target of
# cmake/targets.txt and run here, under its emulator where it has one
# (started as a command; nothing is registered with the kernel): other CPUs
# under qemu or directly on this kernel, Windows under Wine. Each skipped
# case is listed with its reason, and those skipped under qemu must be the
# ones tests/qemu-skips.txt lists, so that the list stays true as cases come.
set -euo pipefail

. .ci/lib.sh
start=$SECONDS
# GoogleTest for the build for this machine inside the Windows builds;
# strace and mandoc for the cases that run on this kernel.
install_build_deps
need googletest test -e /usr/src/googletest/CMakeLists.txt
need_targets $(targets preset=cross)
install_missing
echo "installs: $((SECONDS - start)) s"

untrue=()
for target in $(targets preset=cross); do
  echo "== $target"
  start=$SECONDS
  SAYTALLY_TARGET=$target cmake --workflow --preset cross
  echo "$target: configure, build and test in $((SECONDS - start)) s"
  skip_reasons "build/$target"
  # The other targets still run, so that one failure names every mismatch.
  if [[ $(target "$target" emulator) == qemu* ]] && ! check_qemu_skips "build/$target"; then
    untrue+=("$target")
  fi
done
if [ ${#untrue[@]} -gt 0 ]; then
  echo "tests/qemu-skips.txt is not what ${untrue[*]} skipped under qemu"
  exit 1
fi
