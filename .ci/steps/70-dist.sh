#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files: scripts/dist.sh runs in two fresh clones of this commit
# at different paths, the second made under umask 077 and with
# core.autocrlf=true, which must make the same bytes; the .debs, which
# reprotest rebuilds under its variations (this machine's in step 30 with
# the tests, the other CPUs' here), only in the first. Then
# tests/packaging/test.sh checks each file, unpacked and run, under its
# target's emulator (cmake/targets.txt): the .debs (with the multiarch C
# library they depend on), the tarballs, the ZIPs under Wine, the Debian source
# package, and the source tarball, built and tested offline as its README
# says. lintian runs on each package that step 30 has not linted already,
# the same bytes.
set -euo pipefail
# ls and sort in one order.
export LC_ALL=C

. .ci/lib.sh
need git command -v git
need lintian command -v lintian
need reprotest command -v reprotest
need faketime command -v faketime
need disorderfs command -v disorderfs
need file command -v file
need zip command -v zip
need unzip command -v unzip
need bsdutils command -v script
# The compilers and emulators of every target, and the C library of each
# CPU that a .deb is cross-built for, whose symbols dpkg-shlibdeps reads.
need_targets $(targets)
install_missing
install_build_deps

version=$(project_version)
package_version=$(debian_version)
work=$(mktemp -d)
# lintian runs as the builder, on the packages below.
chmod 755 "$work"
cleanup() {
  [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- Two clones, two runs, the same bytes.
commit=$(git rev-parse HEAD)
first=$work/a
second=$work/second/clone/at/a/longer/path
git clone -q --no-checkout "$PWD" "$first"
git -C "$first" checkout -q --detach "$commit"
# What a packager's or a Windows user's clone may be like: files of mode
# 0600, and git set to turn line ends into CR LF.
(umask 077 && git clone -q --no-checkout -c core.autocrlf=true "$PWD" "$second" &&
  git -C "$second" checkout -q --detach "$commit")
[ "$(stat -c %a "$second/scripts/dist.sh")" = 700 ] || fail "the second clone is not of umask 077"
diff -r --exclude=.git "$first" "$second" >"$work/checkouts.diff" ||
  { head -n 40 "$work/checkouts.diff"; fail "core.autocrlf=true checks out other bytes"; }
start=$SECONDS
(cd "$first" && scripts/dist.sh)
echo "dist.sh in $first: $((SECONDS - start)) s"
start=$SECONDS
(cd "$second" && scripts/dist.sh source debian-source $(targets))
echo "dist.sh without the .debs in $second: $((SECONDS - start)) s"

dist=$first/build/dist
native=$(dpkg --print-architecture)
debs=$(for name in $(targets deb!=-); do target "$name" deb; done)
wanted=$({
  echo SHA256SUMS "saytally-$version.tar.gz" "saytally_$package_version.debian.tar.xz"
  echo "saytally_$package_version.dsc" "saytally_$version.orig.tar.gz"
  for arch in $debs; do echo "saytally_${package_version}_$arch.deb"; done
  for name in $(targets); do echo "saytally-$version-$name.$(target "$name" archive)"; done
} | tr " " "\n" | sort)
[ "$(ls "$dist")" = "$wanted" ] || fail "build/dist holds: $(ls "$dist")"
compared=$(grep -v -x -e SHA256SUMS -e '.*\.deb' <<<"$wanted")
[ "$(ls "$second/build/dist" | grep -v -x SHA256SUMS)" = "$compared" ] ||
  fail "the second run made: $(ls "$second/build/dist")"
differ=()
for file in $compared; do
  cmp -s "$dist/$file" "$second/build/dist/$file" || differ+=("$file")
done
if [ ${#differ[@]} -gt 0 ]; then
  if command -v diffoscope >/dev/null; then
    for file in "${differ[@]}"; do
      diffoscope "$dist/$file" "$second/build/dist/$file" | head -n 100 || true
    done
  fi
  fail "not reproduced: ${differ[*]}"
fi
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(awk '{print $2}' "$dist/SHA256SUMS")" = "$(grep -vx SHA256SUMS <<<"$wanted")" ] ||
  fail "SHA256SUMS lists: $(awk '{print $2}' "$dist/SHA256SUMS")"
echo "reproduced: every file of the two runs is the same"

# The .debs of the other CPUs, cross-built from the release's source package
# as dist.sh builds them, each twice by reprotest.
for arch in $debs; do
  [ "$arch" != "$native" ] || continue
  start=$SECONDS
  dpkg-source -x "$dist/saytally_$package_version.dsc" "$work/reprotest-$arch" >/dev/null
  DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" reprotest_deb "$work/reprotest-$arch" \
    "$work/reprotest-$arch.out" --host-arch="$arch" --build-profiles=cross,nocheck
  deb=saytally_${package_version}_$arch.deb
  cmp -s "$work/reprotest-$arch.out/control/$deb" "$dist/$deb" || fail "reprotest built another $deb than dist.sh"
  echo "reprotest: $deb reproduced, the same as dist.sh's, in $((SECONDS - start)) s"
done

# --- Each file checked, in tests/packaging/test.sh.
export SAYTALLY_PACKAGING_STRICT=1
# check <mode> <file>: the file's checks, their output shown when they fail.
check() {
  bash tests/packaging/test.sh "$1" "$dist/$2" "$PWD" "$version" >"$work/check.log" 2>&1 ||
    { cat "$work/check.log"; fail "$2"; }
  echo "ok: $2"
}

check source "saytally-$version.tar.gz"
check dsc "saytally_$package_version.dsc"

# launcher <target> [<emulator option>...]: what runs its programs here.
launcher() {
  local emulator
  emulator=$(target "$1" emulator)
  [ "$emulator" = - ] || echo "$(command -v "$emulator")" "${@:2}"
}

echo "== the Debian packages"
for name in $(targets deb!=-); do
  deb=saytally_${package_version}_$(target "$name" deb).deb
  echo "$deb: Architecture: $(dpkg-deb -f "$dist/$deb" Architecture), Depends: $(dpkg-deb -f "$dist/$deb" Depends)"
  # Run with the target's own multiarch C library, which the package
  # depends on.
  SAYTALLY_LAUNCHER=$(launcher "$name" -L /) check deb "$deb"
done
# lintian once per package: what step 30 built as a packager does and
# linted is not linted again when the release holds the same bytes.
lint=()
for file in "saytally_$package_version.dsc" "$dist"/*.deb; do
  file=$(basename "$file")
  if cmp -s "$dist/$file" "build/ci-debian/$file"; then
    echo "$file: the same bytes as step 30 built and linted"
  else
    lint+=("$dist/$file")
  fi
done
if [ ${#lint[@]} -gt 0 ]; then
  lint "${lint[@]}"
  echo "ok: lintian on ${lint[*]##*/}"
fi

echo "== the tarballs"
for name in $(targets archive=tar.gz); do
  SAYTALLY_LAUNCHER=$(launcher "$name") check tarball "saytally-$version-$name.tar.gz"
done

echo "== the ZIPs, under Wine"
export WINEPREFIX=$PWD/build/dist-wine WINEDEBUG=-all
mkdir -p build
bash tests/windows/wine-session.sh "$(command -v wine)" "$(command -v wineserver)"
for name in $(targets archive=zip); do
  check zip "saytally-$version-$name.zip"
done

echo "== build/dist"
(cd "$dist" && for file in $wanted; do
  printf '%-40s %8s  %s\n' "$file" "$(stat -c %s "$file")" "$(sha256sum "$file" | cut -d' ' -f1)"
done)
