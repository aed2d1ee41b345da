#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the release files of the checked-out commit in build/dist/:
#   saytally-<version>.tar.gz                 the source: git archive of the
#                                             commit, with its file list MANIFEST
#   saytally_<version>-<rev>.dsc, saytally_<version>.orig.tar.gz (the same
#   bytes as the source tarball), saytally_<version>-<rev>.debian.tar.xz
#                                             the Debian source package
#   saytally_<version>-<rev>_<arch>.deb       built from it by dpkg-buildpackage
#   saytally-<version>-<target>.tar.gz, .zip  static, and for Windows
#   SHA256SUMS
# for the targets and Debian architectures of cmake/targets.txt.
# Every time stamp in them is the commit's (SOURCE_DATE_EPOCH), or in the
# Debian packages that of debian/changelog, and no path or file mode of the
# clone gets into them, so any clone of the commit makes the same bytes.
# The tests are not run here (the Debian builds use the nocheck profile):
# CI runs them on the commit.
#
#   scripts/dist.sh [what...]
# What: source, debian-source, deb-<Debian architecture>, and each target's
# name for its archive; all of them by default. A .deb needs debian-source,
# which needs source: each is made when it is wanted and not made yet. The
# build trees and their logs stay in build/dist-work/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
. scripts/targets.sh

all_targets=(source debian-source)
for name in $(targets deb!=-); do
  all_targets+=("deb-$(target "$name" deb)")
done
mapfile -t -O ${#all_targets[@]} all_targets < <(targets)
wanted=("${@:-${all_targets[@]}}")

# The release is made from a commit, and the source tarball is that commit.
# Untracked files count too: the builds take the working tree as it is.
[ -z "$(git status --porcelain)" ] || fail "the working tree has changes; commit them first"

version=$(project_version)
[ -n "$version" ] || fail "no project(saytally VERSION ...) in CMakeLists.txt"

SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C
umask 022
jobs=${DIST_JOBS:-$(nproc)}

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

# install_tree <target> <directory>: the stripped install tree of the
# program alone, configured by the target's preset without tests, in
# build/dist-work/<target>; GoogleTest out of reach shows that such a build
# needs none.
install_tree() {
  SAYTALLY_TARGET=$1 quietly "$1" cmake --preset "$(target "$1" preset)" -B "$work/$1" \
    -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  quietly "$1" cmake --build "$work/$1" --target saytally --parallel "$jobs"
  quietly "$1" cmake --install "$work/$1" --prefix "$2" --strip
}

# Modes of what an archive carries: set here, never the checkout's.
modes=u=rwX,go=rX

# tarball <top directory under stage/> <archive>
tarball() {
  tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 \
    --numeric-owner --mode="$modes" -C "$work/stage" -cf - "$1" | gzip -9n >"$out/$2"
}

# zipped <top directory under stage/> <archive>
zipped() {
  chmod -R "$modes" "$work/stage/$1"
  find "$work/stage/$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$work/stage" && find "$1" -type f | sort | zip -q -X -9 "$out/$2" -@)
}

# archive <target>: its install tree as its archive.
archive() {
  local top=saytally-$version-$1
  echo "== $1"
  install_tree "$1" "$work/stage/$top"
  case $(target "$1" archive) in
    tar.gz) tarball "$top" "$top.tar.gz" ;;
    zip) zipped "$top" "$top.zip" ;;
  esac
}

source_tarball() {
  [ ! -e "$out/saytally-$version.tar.gz" ] || return 0
  echo "== source"
  # What the tarball ships, for checks that must not count what a build
  # adds beside it.
  git -c core.quotePath=off ls-tree -r --name-only HEAD >"$work/MANIFEST"
  # git archive takes each file's mode from the commit; its tar.umask,
  # 002 by default, would leave them group-writable.
  git -c tar.umask=022 archive --format=tar --prefix="saytally-$version/" \
    --add-file="$work/MANIFEST" HEAD |
    gzip -9n >"$out/saytally-$version.tar.gz"
}

# debian_revision: the revision of the newest entry of debian/changelog,
# empty unless that entry is for this version.
debian_revision() {
  local package_version
  package_version=$(debian_version)
  if [[ $package_version =~ ^"$version"-([0-9]+)$ ]]; then
    echo "${BASH_REMATCH[1]}"
  fi
}

debian_source() {
  source_tarball
  local revision dir=$work/debian-source
  revision=$(debian_revision)
  [ -n "$revision" ] || fail "packaging/debian/changelog's newest entry is not for $version-<revision>"
  [ ! -e "$out/saytally_$version-$revision.dsc" ] || return 0
  echo "== debian-source"
  mkdir -p "$dir"
  cp "$out/saytally-$version.tar.gz" "$dir/saytally_$version.orig.tar.gz"
  # As a packager does it: debian/ from the tarball, with modes set.
  unpack_for_debian "$dir/saytally_$version.orig.tar.gz" "$dir" "$version"
  chmod -R "$modes" "$dir/saytally-$version/debian"
  (cd "$dir" && quietly debian-source env -u SOURCE_DATE_EPOCH dpkg-source -b "saytally-$version")
  cp "$dir/saytally_$version.orig.tar.gz" "$dir/saytally_$version-$revision.dsc" \
    "$dir/saytally_$version-$revision.debian.tar.xz" "$out/"
}

# deb <Debian architecture>: the binary package, built from the source
# package as Debian builds it, cross-built for another CPU. As with the
# source package, Debian's tools take the time from debian/changelog, so a
# packager's own build of it makes the same bytes; its -dbgsym package stays
# in build/dist-work/.
deb() {
  local arch=$1 revision dir=$work/deb-$1
  debian_source
  revision=$(debian_revision)
  echo "== deb-$arch"
  rm -rf "$dir" && mkdir -p "$dir"
  quietly "deb-$arch" dpkg-source -x "$out/saytally_$version-$revision.dsc" "$dir/saytally-$version"
  local profiles=nocheck
  [ "$arch" = "$(dpkg --print-architecture)" ] || profiles=cross,nocheck
  (cd "$dir/saytally-$version" &&
    DEB_BUILD_OPTIONS="nocheck parallel=$jobs" quietly "deb-$arch" env -u SOURCE_DATE_EPOCH \
      dpkg-buildpackage -B -us -uc --host-arch="$arch" --build-profiles="$profiles")
  mv "$dir/saytally_$version-${revision}_$arch.deb" "$out/"
}

for target in "${wanted[@]}"; do
  case $target in
    source) source_tarball ;;
    debian-source) debian_source ;;
    *) [[ " ${all_targets[*]} " == *" $target "* ]] ||
      fail "unknown: $target; there are: ${all_targets[*]}"
      if [[ $target == deb-* ]]; then deb "${target#deb-}"; else archive "$target"; fi ;;
  esac
done

sums=$(cd "$out" && find . -maxdepth 1 -type f -printf '%P\n' | sort | xargs sha256sum --)
printf '%s\n' "$sums" >"$out/SHA256SUMS"
echo "== build/dist"
(cd "$out" && ls -l --time-style=+ | sed 1d)
