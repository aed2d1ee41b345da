#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: the install tree and the .tar.gz of the release build, each
# installed into a temporary root and run there; then the packages as the
# distributions build them, from the source tarball: the .deb with
# dpkg-buildpackage (its tests run in dh_auto_test) and the RPM with rpmbuild
# (tests in %check), each linted, unpacked and run.
set -euo pipefail

. .ci/lib.sh
need dpkg-dev command -v dpkg-buildpackage
need debhelper command -v dh
need devscripts command -v hardening-check
need file command -v file
need lintian command -v lintian
need mandoc command -v mandoc
need groff-base command -v groff
need strace command -v strace
need libgtest-dev test -e /usr/include/gtest/gtest.h
need rpm command -v rpmbuild
need rpmlint command -v rpmlint
need cpio command -v cpio
install_missing --no-install-recommends

# Strict: a missing tool fails here instead of skipping the test.
export SAYTALLY_PACKAGING_STRICT=1
cmake --workflow --preset release
ctest --preset release -L packaging
(cd build/release && cpack)

version=$(sed -n 's/^project(saytally VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/dist.sh source debian-source
dist=$PWD/build/dist

echo "== the Debian package, built and tested by dpkg-buildpackage"
dsc=$(ls "$dist"/saytally_"$version"-*.dsc)
mkdir "$work/deb"
dpkg-source -x "$dsc" "$work/deb/saytally-$version" >/dev/null
start=$SECONDS
(cd "$work/deb/saytally-$version" &&
  DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -B -us -uc >"$work/deb.log" 2>&1) ||
  { tail -n 80 "$work/deb.log"; exit 1; }
grep -E '^[0-9]+% tests passed' "$work/deb.log"
echo "dpkg-buildpackage: $((SECONDS - start)) s"
changes=$(ls "$work"/deb/saytally_*.changes)
status=0
lintian -I --pedantic --fail-on error,warning "$dsc" "$changes" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || { echo "lintian: errors or warnings"; exit 1; }
bash tests/packaging/test.sh deb "$(ls "$work"/deb/saytally_*.deb)" "$PWD" "$version"

echo "== the RPM package, built and tested by rpmbuild"
start=$SECONDS
# As the README says, from the tarball. Debian's rpm has no CMake macros and
# no database of what is installed: the macros come from the tests, and the
# build dependencies are not checked.
rpmbuild -ta --nodeps --load tests/packaging/rpm.macros --define "_topdir $work/rpm" \
  "$dist/saytally-$version.tar.gz" >"$work/rpm.log" 2>&1 ||
  { tail -n 80 "$work/rpm.log"; exit 1; }
grep -E '^[0-9]+% tests passed' "$work/rpm.log"
echo "rpmbuild: $((SECONDS - start)) s"
rpms=("$work"/rpm/RPMS/*/saytally-"$version"-*.rpm)
rpmlint -r tests/packaging/rpmlintrc packaging/rpm/saytally.spec "$work"/rpm/SRPMS/*.src.rpm "${rpms[@]}"
bash tests/packaging/test.sh rpm "${rpms[0]}" "$PWD" "$version"
