#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the release files of the checked-out commit in build/dist/:
#   saytally_<version>-<revision>_amd64.deb   the Debian package (deb preset)
#   saytally-<version>-linux-<cpu>.tar.gz     static, for x86_64, aarch64,
#                                             armhf and i686
#   saytally-<version>-win64.zip, -win32.zip  for Windows
#   saytally-<version>.tar.gz                 the source
#   SHA256SUMS
# Every time stamp in them is the commit's (SOURCE_DATE_EPOCH) and no path of
# the clone gets into them, so any clone of the commit makes the same bytes.
#
#   scripts/dist.sh [target...]
# Targets: source deb linux-x86_64 linux-aarch64 linux-armhf linux-i686 win64
# win32; all of them by default. The build trees and their logs stay in
# build/dist-work/.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(source deb linux-x86_64 linux-aarch64 linux-armhf linux-i686 win64 win32)
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=("${all_targets[@]}")
fi

fail() {
  echo "dist.sh: $*" >&2
  exit 1
}

# The release is made from a commit, and the source tarball is that commit.
# Untracked files count too: the builds take the working tree as it is.
[ -z "$(git status --porcelain)" ] || fail "the working tree has changes; commit them first"

version=$(sed -n 's/^project(saytally VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project(saytally VERSION ...) in CMakeLists.txt"

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C
umask 022
jobs=${DIST_JOBS:-8}

out=$PWD/build/dist
work=$PWD/build/dist-work
rm -rf "$out" "$work"
mkdir -p "$out" "$work/stage"

# quietly <name> <command>...: runs the command with its output kept in
# build/dist-work/<name>.log, shown when it fails.
quietly() {
  local log=$work/$1.log
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 40 "$log" >&2
    fail "$1 failed; the whole log is $log"
  fi
}

# configure_and_build <name> <cmake configure arguments>...: the program
# alone, in build/dist-work/<name>.
configure_and_build() {
  local name=$1
  shift
  quietly "$name" cmake -B "$work/$name" -DSAYTALLY_TESTS=OFF "$@"
  quietly "$name" cmake --build "$work/$name" --target saytally --parallel "$jobs"
}

# cross_build <name> <toolchain>: a release build with a cross toolchain.
cross_build() {
  local toolchain=cmake/toolchains/$2.cmake
  [ -f "$toolchain" ] || fail "$1 needs $toolchain"
  configure_and_build "$1" -S . --toolchain "$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DSAYTALLY_WERROR=ON
}

# install_tree <name> <directory>: the stripped install tree.
install_tree() {
  quietly "$1" cmake --install "$work/$1" --prefix "$2" --strip
}

# tarball <top directory under stage/> <archive>
tarball() {
  tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
    --numeric-owner --mode='u+rwX,go=rX' -C "$work/stage" -cf - "$1" | gzip -9n >"$out/$2"
}

# zipped <directory> <archive>: its files at the top of the archive.
zipped() {
  find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$1" && find . -type f | sed 's|^\./||' | sort | zip -q -X -9 "$out/$2" -@)
}

linux_tarball() {
  local name=$1 toolchain=${2:-}
  echo "== $name"
  if [ -n "$toolchain" ]; then
    cross_build "$name" "$toolchain"
  else
    # The build that the release preset makes.
    configure_and_build "$name" --preset release
  fi
  local top=saytally-$version-$name
  install_tree "$name" "$work/stage/$top"
  tarball "$top" "$top.tar.gz"
}

windows_zip() {
  local name=$1 toolchain=$2
  echo "== $name"
  cross_build "$name" "$toolchain"
  install_tree "$name" "$work/stage/$name"
  zipped "$work/stage/$name" "saytally-$version-$name.zip"
}

for target in "${targets[@]}"; do
  case $target in
    source)
      echo "== source"
      git archive --format=tar --prefix="saytally-$version/" HEAD | gzip -9n >"$out/saytally-$version.tar.gz"
      ;;
    deb)
      echo "== deb"
      configure_and_build deb --preset deb
      quietly deb cpack --config "$work/deb/CPackConfig.cmake" -B "$work/deb-package"
      mv "$work"/deb-package/saytally_*.deb "$out/"
      ;;
    linux-x86_64) linux_tarball linux-x86_64 ;;
    linux-aarch64 | linux-armhf | linux-i686) linux_tarball "$target" "$target" ;;
    win64) windows_zip win64 mingw-x86_64 ;;
    win32) windows_zip win32 mingw-i686 ;;
    *) fail "unknown target $target; the targets are: ${all_targets[*]}" ;;
  esac
done

sums=$(cd "$out" && find . -maxdepth 1 -type f -printf '%P\n' | sort | xargs sha256sum --)
printf '%s\n' "$sums" >"$out/SHA256SUMS"
echo "== build/dist"
(cd "$out" && ls -l --time-style=+ | sed 1d)
