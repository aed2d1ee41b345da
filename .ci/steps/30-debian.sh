#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: the install tree and the .tar.gz of the release build, each
# installed into a temporary root and run there; then the Debian package as
# a build daemon makes it, from the source tarball as the .orig.tar.gz with
# packaging/debian copied to debian/: as a normal user, offline, with its
# tests (dh_auto_test), in a path with a blank under umask 002, and again
# under umask 077 from files of mode 0600, which must give the same .deb.
# Debian's QA tools check it: blhc the build log, lintian the .changes,
# reprotest the build under its variations. Then the .deb is unpacked and
# run. The build stays in build/ci-debian/ for the later steps.
set -euo pipefail

. .ci/lib.sh
need git command -v git
need file command -v file
need lintian command -v lintian
need blhc command -v blhc
need reprotest command -v reprotest
# reprotest's variations of the time and of the order of files in a folder.
need faketime command -v faketime
need disorderfs command -v disorderfs
install_missing
install_build_deps

# Strict: a missing tool fails here instead of skipping the test.
export SAYTALLY_PACKAGING_STRICT=1
cmake --workflow --preset release
ctest --preset release -L packaging

version=$(project_version)
package_version=$(debian_version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The builder's own folders lie below.
chmod 755 "$work"
scripts/dist.sh source
tarball=$PWD/build/dist/saytally-$version.tar.gz

# debian_build <umask> <directory>: the packager's path, in the directory,
# with the umask; tar as a user (not root) unpacks. The log is build.log
# beside the package.
debian_build() {
  local dir=$2
  mkdir -p "$dir"
  cp "$tarball" "$dir/saytally_$version.orig.tar.gz"
  give_to_builder "$dir"
  # The builder may not reach the checkout's scripts: unpack_for_debian goes
  # along in the command.
  # shellcheck disable=SC2016
  as_builder bash -ec "$(declare -f unpack_for_debian)"'
    umask "$1"; cd "$2"
    unpack_for_debian "saytally_$3.orig.tar.gz" . "$3"
    cd "saytally-$3" && dpkg-buildpackage -us -uc' _ "$1" "$dir" "$version" >"$dir/build.log" 2>&1 ||
    { tail -n 80 "$dir/build.log"; exit 1; }
  grep -E '^[0-9]+% tests passed' "$dir/build.log"
}

echo "== the Debian package, built and tested by dpkg-buildpackage as a build daemon does"
export DEB_BUILD_OPTIONS="parallel=$(nproc)"
start=$SECONDS
debian=$work/with\ blank
debian_build 002 "$debian"
# The long test runs only when asked for.
! grep -E 'Test +#[0-9]+: .*LongRun' "$debian/build.log" || { echo "dh_auto_test ran the long test"; exit 1; }
echo "dpkg-buildpackage: $((SECONDS - start)) s"
debian_build 077 "$work/umask-077"
deb=$debian/saytally_${package_version}_$(dpkg --print-architecture).deb
cmp -s "$deb" "$work/umask-077/$(basename "$deb")" || { echo "umask 077 gives another .deb"; exit 1; }
echo "ok: under umask 077, from files of mode 0600, the same .deb"

# blhc: every compile and link line carries Debian's build flags.
blhc "$debian/build.log" >"$work/blhc.log" 2>&1 || { cat "$work/blhc.log"; echo "blhc: flags missing"; exit 1; }
[ ! -s "$work/blhc.log" ] || { cat "$work/blhc.log"; echo "blhc had something to say"; exit 1; }
echo "ok: blhc"

lint "$debian"/saytally_*.changes
echo "ok: lintian"

echo "== reprotest: the package built again, under other conditions, is the same"
start=$SECONDS
mkdir -p "$work/reprotest"
unpack_for_debian "$tarball" "$work/reprotest" "$version"
# The builds as a normal user are the ones above.
reprotest_deb "$work/reprotest/saytally-$version" "$work/reprotest.out"
cmp -s "$work/reprotest.out/control/$(basename "$deb")" "$deb" ||
  { echo "reprotest built another $(basename "$deb") than the build daemon's way"; exit 1; }
echo "reprotest: $(basename "$deb") reproduced, the same as above, in $((SECONDS - start)) s"

bash tests/packaging/test.sh deb "$deb" "$PWD" "$version"
rm -rf build/ci-debian && mkdir -p build/ci-debian
cp "$debian"/saytally_* build/ci-debian/
