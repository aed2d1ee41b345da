#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The RPM package as a packager builds it: rpmbuild -ta on the source
# tarball, which carries packaging/rpm/saytally.spec, as a normal user,
# offline, with the tests in %check. Built twice, the second time later at
# the same paths, which must give the same bytes, the binary and the source
# package alike. rpmlint on the RPM recipe and both packages; the binary
# package unpacked and run.
set -euo pipefail

. .ci/lib.sh
need git command -v git
need rpm command -v rpmbuild
need rpmlint command -v rpmlint
need cpio command -v cpio
# rpm's brp-strip finds the programs to strip with file.
need file command -v file
install_missing
# What the RPM recipe's BuildRequires name, as Debian's package names them.
install_build_deps

# Strict: a missing tool fails the tests in %check instead of skipping them.
export SAYTALLY_PACKAGING_STRICT=1
version=$(project_version)
scripts/dist.sh source
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The builder's own folder lies below, and what it reads: the checkout may
# be out of its reach.
chmod 755 "$work"
mkdir "$work/rpm"
cp "build/dist/saytally-$version.tar.gz" tests/packaging/rpm.macros "$work/rpm/"
give_to_builder "$work/rpm"

# rpm_build <log>: rpmbuild -ta as the builder, into $work/rpm/top. Debian's
# rpm has no CMake macros and no database of what is installed: the macros
# come from the tests, and the build dependencies are not checked. The time
# stamps come from the RPM recipe's %changelog, as for a packager. --noclean
# keeps the build tree for the JUnit report of %check's ctest.
rpm_build() {
  rm -rf "$work/rpm/top"
  as_builder env -u SOURCE_DATE_EPOCH rpmbuild -ta --nodeps --noclean \
    --load "$work/rpm/rpm.macros" --define "_topdir $work/rpm/top" \
    "$work/rpm/saytally-$version.tar.gz" >"$1" 2>&1 || { tail -n 80 "$1"; exit 1; }
  grep -E '^[0-9]+% tests passed' "$1"
  local report
  report=$(echo "$work"/rpm/top/BUILD/saytally-"$version"/*/junit.xml)
  skip_reasons "$(dirname "$report")"
}

echo "== the RPM package, built and tested by rpmbuild -ta as a normal user"
start=$SECONDS
rpm_build "$work/first.log"
echo "rpmbuild: $((SECONDS - start)) s"
mkdir "$work/first"
mv "$work/rpm/top/RPMS" "$work/rpm/top/SRPMS" "$work/first/"
packages=("$work"/first/RPMS/*/saytally-"$version"-*.rpm "$work"/first/SRPMS/saytally-"$version"-*.src.rpm)
if [ ${#packages[@]} != 2 ] || [ ! -f "${packages[0]}" ] || [ ! -f "${packages[1]}" ]; then
  echo "not one binary and one source package: ${packages[*]}"
  exit 1
fi

# The package records the source package's digest, and the source package
# the RPM recipe as parsed, with the build's paths: the same bytes only at
# the same paths.
echo "== rpmbuild -ta once more, later, at the same paths"
rpm_build "$work/second.log"
for package in "${packages[@]}"; do
  again=$work/rpm/top/${package#"$work/first/"}
  if ! cmp -s "$package" "$again"; then
    diff <(rpm -qp --xml "$package") <(rpm -qp --xml "$again") >"$work/diff" || true
    head -n 60 "$work/diff"
    echo "$(basename "$package"): built again, other bytes"
    exit 1
  fi
  echo "ok: the same bytes again: $(basename "$package")"
done

echo "== rpmlint"
# In one run, as fedpkg lint does, so that each filter of saytally.rpmlintrc
# is used.
rpmlint --strict -c tests/packaging/rpmlint.toml -r packaging/rpm/saytally.rpmlintrc \
  packaging/rpm/saytally.spec "${packages[1]}" "${packages[0]}"
bash tests/packaging/test.sh rpm "${packages[0]}" "$PWD" "$version"
