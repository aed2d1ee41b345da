#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: the install tree and the .tar.gz of the release build, each
# installed into a temporary root and run there; then the packages as the
# distributions build them, from the source tarball, without network. The
# Debian package the way a packager makes it: the tarball as the
# .orig.tar.gz, packaging/debian copied to debian/, dpkg-buildpackage -us -uc
# (its tests run in dh_auto_test), in a path with a blank and under umask
# 002, and once more under umask 077 from files of mode 0600, which must
# pass the tests too and give the same .deb; lintian on its .changes. The RPM with rpmbuild -ba
# on the recipe the tarball carries (tests in %check) and rpmlint. Each package is unpacked and run. The
# Debian build stays in build/ci-debian/ for the release step, which lints
# only the packages that are not the same bytes as these.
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
install_missing

# Strict: a missing tool fails here instead of skipping the test.
export SAYTALLY_PACKAGING_STRICT=1
cmake --workflow --preset release
ctest --preset release -L packaging

version=$(sed -n 's/^project(saytally VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
scripts/dist.sh source
tarball=$PWD/build/dist/saytally-$version.tar.gz
offline=()
if unshare -n true 2>/dev/null; then
  offline=(unshare -n)
else
  echo "note: no network namespace here; the packages are built with the network up"
fi

# debian_build <umask> <directory> <dpkg-buildpackage option>...: the
# packager's path, in the directory; tar as a user (not root) unpacks,
# with the umask.
debian_build() {
  local mask=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  (
    umask "$mask"
    cd "$dir"
    cp "$tarball" "saytally_$version.orig.tar.gz"
    tar --no-same-permissions -xzf "saytally_$version.orig.tar.gz"
    cp -r "saytally-$version/packaging/debian" "saytally-$version/debian"
    cd "saytally-$version"
    "${offline[@]}" dpkg-buildpackage -us -uc "$@" >../build.log 2>&1
  ) || { tail -n 80 "$dir/build.log"; exit 1; }
}

echo "== the Debian package, built and tested by dpkg-buildpackage as a packager does"
start=$SECONDS
debian=$work/with\ blank
DEB_BUILD_OPTIONS="parallel=$(nproc)" debian_build 002 "$debian"
grep -E '^[0-9]+% tests passed' "$debian/build.log"
# The long test runs only when asked for.
! grep -E 'Test +#[0-9]+: .*LongRun' "$debian/build.log" || { echo "dh_auto_test ran the long test"; exit 1; }
echo "dpkg-buildpackage: $((SECONDS - start)) s"
DEB_BUILD_OPTIONS="parallel=$(nproc)" debian_build 077 "$work/umask-077"
grep -E '^[0-9]+% tests passed' "$work/umask-077/build.log"
deb=$debian/saytally_${version}-1_amd64.deb
cmp -s "$deb" "$work/umask-077/$(basename "$deb")" || { echo "umask 077 gives another .deb"; exit 1; }
echo "ok: under umask 077, from files of mode 0600, the same .deb"
changes=$(ls "$debian"/saytally_*.changes)
status=0
lintian -I --pedantic --fail-on error,warning "$changes" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || { echo "lintian: errors or warnings"; exit 1; }
bash tests/packaging/test.sh deb "$deb" "$PWD" "$version"
rm -rf build/ci-debian && mkdir -p build/ci-debian
cp "$debian"/saytally_* build/ci-debian/

echo "== the RPM package, built and tested by rpmbuild"
start=$SECONDS
# As the README says, from the tarball. Debian's rpm has no CMake macros and
# no database of what is installed: the macros come from the tests, and the
# build dependencies are not checked.
mkdir -p "$work/rpm/SOURCES" "$work/rpm-recipe"
cp "$tarball" "$work/rpm/SOURCES/"
tar -xzf "$tarball" -C "$work/rpm-recipe" --strip-components=1 --wildcards '*/packaging/rpm/*'
"${offline[@]}" rpmbuild -ba --nodeps --load tests/packaging/rpm.macros --define "_topdir $work/rpm" \
  "$work/rpm-recipe/packaging/rpm/saytally.recipe" >"$work/rpm.log" 2>&1 ||
  { tail -n 80 "$work/rpm.log"; exit 1; }
grep -E '^[0-9]+% tests passed' "$work/rpm.log"
echo "rpmbuild: $((SECONDS - start)) s"
rpms=("$work"/rpm/RPMS/*/saytally-"$version"-*.rpm)
# The binary packages: rpmlint takes a recipe, alone or inside a source
# package, only by rpm's customary file name, which this one does not have;
# rpmbuild has parsed it above.
rpmlint -c tests/packaging/rpmlint.toml -r packaging/rpm/saytally.rpmlintrc "${rpms[@]}"
bash tests/packaging/test.sh rpm "${rpms[0]}" "$PWD" "$version"
