#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The release files: scripts/dist.sh runs in two fresh clones of this commit
# at different paths, which must make the same bytes. Then each file is
# unpacked and run: the .debs (dpkg-deb -x; the other CPUs' under qemu), the
# Linux tarballs (likewise), the Windows ZIPs under Wine, each counting the
# samples and interrupted to show that it finds its message file; the Debian
# source package is unpacked and linted, and the source tarball is built and
# tested offline as its README says.
set -euo pipefail

. .ci/lib.sh
need cmake command -v cmake
need g++ command -v g++
need libgtest-dev test -e /usr/include/gtest/gtest.h
need dpkg-dev command -v dpkg-buildpackage
need debhelper command -v dh
need devscripts command -v hardening-check
need lintian command -v lintian
need file command -v file
need zip command -v zip
need unzip command -v unzip
need bsdutils command -v script
need g++-aarch64-linux-gnu command -v aarch64-linux-gnu-g++
need g++-arm-linux-gnueabihf command -v arm-linux-gnueabihf-g++
need g++-i686-linux-gnu command -v i686-linux-gnu-g++
need qemu-user-static command -v qemu-aarch64-static
need mingw-w64 command -v i686-w64-mingw32-g++-posix
need wine command -v wine
need wine64 test -x /usr/lib/wine/wine64
# A Windows build tree also sets up the Windows tests, from these sources.
need googletest test -e /usr/src/googletest/CMakeLists.txt
# Multiarch packages: 32-bit Wine, and the C library of each CPU that a .deb
# is cross-built for, whose symbols dpkg-shlibdeps reads for its Depends.
for package in wine32:i386 libc6-dev:arm64 libc6-dev:armhf libc6-dev:i386; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    arch=${package#*:}
    dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
    missing+=("$package")
  fi
done
install_missing --no-install-recommends

version=$(sed -n 's/^project(saytally VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
examples=$PWD/examples
interrupt=$PWD/tests/interrupt.sh
ctrl_c=$(bash tests/interruption_text.sh CTRL_C_TEXT)
ended=$(bash tests/interruption_text.sh ENDED_TEXT)
on_terminal=$PWD/tests/windows/on-terminal.sh
work=$(mktemp -d)
cleanup() {
  [ -z "${WINEPREFIX:-}" ] || wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# --- Two clones, two runs, the same bytes.
commit=$(git rev-parse HEAD)
first=$work/a
second=$work/second/clone/at/a/longer/path
for clone in "$first" "$second"; do
  git clone -q --no-checkout "$PWD" "$clone"
  git -C "$clone" checkout -q --detach "$commit"
  start=$SECONDS
  (cd "$clone" && scripts/dist.sh)
  echo "dist.sh in $clone: $((SECONDS - start)) s"
done

dist=$first/build/dist
wanted="SHA256SUMS
saytally-$version-linux-aarch64.tar.gz
saytally-$version-linux-armhf.tar.gz
saytally-$version-linux-i686.tar.gz
saytally-$version-linux-x86_64.tar.gz
saytally-$version-win32.zip
saytally-$version-win64.zip
saytally-$version.tar.gz
saytally_$version-1.debian.tar.xz
saytally_$version-1.dsc
saytally_$version-1_amd64.deb
saytally_$version-1_arm64.deb
saytally_$version-1_armhf.deb
saytally_$version-1_i386.deb
saytally_$version.orig.tar.gz"
[ "$(ls "$dist")" = "$wanted" ] || fail "build/dist holds: $(ls "$dist")"
[ "$(ls "$second/build/dist")" = "$wanted" ] || fail "the second run made: $(ls "$second/build/dist")"
differ=()
for file in $wanted; do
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

# --- Running them.

# count_samples <command>...: the command (a launcher and the program, given
# by absolute path) counts each sample file in a directory of its own.
count_samples() {
  local dir=$work/samples sample name status
  rm -rf "$dir" && mkdir "$dir" && cp "$examples"/*.qtx "$dir/"
  for sample in quotes.qtx:3 bare-lf.qtx:3 end-marker.qtx:2; do
    name=${sample%:*}
    status=0
    (cd "$dir" && "$@" "$name") >"$work/out" 2>"$work/err" || status=$?
    printf '\r\n%s has %s quotes.\r\n' "$name" "${sample#*:}" >"$work/want"
    [ "$status" = 0 ] || fail "$* $name: status $status, stderr $(cat "$work/err")"
    cmp -s "$work/out" "$work/want" || fail "$* $name: stdout $(od -c "$work/out")"
    [ ! -s "$work/err" ] || fail "$* $name: stderr $(od -c "$work/err")"
  done
  echo "ok: $* counts the samples"
}

# check_files <directory> <file>...
check_files() {
  local dir=$1 file
  shift
  for file in "$@"; do
    [ -f "$dir/$file" ] || fail "no $file in $dir"
  done
}

# linux_run <program> <launcher>...: counts and is interrupted.
linux_run() {
  local program=$1
  shift
  count_samples "$@" "$program"
  "$interrupt" INT "$ctrl_c" "$@" "$program"
  "$interrupt" TERM "$ended" "$@" "$program"
}

echo "== the Debian packages"
cmp -s "$dist/saytally_$version.orig.tar.gz" "$dist/saytally-$version.tar.gz" ||
  fail "the .orig.tar.gz is not the source tarball"
dpkg-source -x "$dist/saytally_$version-1.dsc" "$work/debian-source" >/dev/null
[ -x "$work/debian-source/debian/rules" ] || fail "the source package holds no debian/rules"
status=0
lintian -I --pedantic --fail-on error,warning "$dist/saytally_$version-1.dsc" "$dist"/*.deb \
  >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
[ "$status" = 0 ] || fail "lintian: errors or warnings"
for target in amd64: arm64:qemu-aarch64-static armhf:qemu-arm-static i386:; do
  arch=${target%%:*} emulator=${target#*:}
  deb=$dist/saytally_$version-1_$arch.deb
  echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
  # The program is run with the target's own multiarch C library, the one
  # that the package depends on.
  launcher=
  [ -z "$emulator" ] || launcher="$(command -v "$emulator") -L /"
  SAYTALLY_PACKAGING_STRICT=1 SAYTALLY_LAUNCHER=$launcher \
    bash tests/packaging/test.sh deb "$deb" "$PWD" "$version" >"$work/deb.log" 2>&1 ||
    { cat "$work/deb.log"; fail "$(basename "$deb")"; }
  echo "ok: $(basename "$deb") unpacked, counts the samples and finds its messages"
done

echo "== the Linux tarballs"
# Static PIE where the C library can make one; Debian's armhf one cannot.
for target in x86_64:x86-64:static-pie: aarch64:"ARM aarch64":static-pie:qemu-aarch64-static:aarch64-linux-gnu \
  armhf:"ARM, EABI5":statically:qemu-arm-static:arm-linux-gnueabihf \
  i686:"Intel 80386":static-pie:qemu-i386-static:i686-linux-gnu; do
  IFS=: read -r cpu machine linked emulator triplet <<<"$target"
  tar -xzf "$dist/saytally-$version-linux-$cpu.tar.gz" -C "$work"
  top=$work/saytally-$version-linux-$cpu
  check_files "$top" bin/saytally share/saytally/saytally.msg share/man/man1/saytally.1 \
    share/doc/saytally/LICENSE share/doc/saytally/README.md share/doc/saytally/THIRD-PARTY-NOTICES
  grep -q '^libc\.a: from the Debian package ' "$top/share/doc/saytally/THIRD-PARTY-NOTICES" ||
    fail "$cpu: THIRD-PARTY-NOTICES names no C library"
  kind=$(file -b "$top/bin/saytally")
  [[ $kind == *"$machine"* && $kind == *"$linked linked"* ]] || fail "$cpu: not $linked linked: $kind"
  launcher=()
  [ -z "$emulator" ] || launcher=("$emulator" -L "/usr/$triplet")
  linux_run "$top/bin/saytally" "${launcher[@]}"
done

echo "== the Windows ZIPs"
export WINEPREFIX=$PWD/build/dist-wine WINEDEBUG=-all
mkdir -p build
bash tests/windows/wine-session.sh "$(command -v wine)" "$(command -v wineserver)"
for target in win64:"PE32+ executable (console) x86-64" win32:"PE32 executable (console) Intel 80386"; do
  name=${target%%:*} machine=${target#*:}
  unzip -q "$dist/saytally-$version-$name.zip" -d "$work/zip-$name"
  # Everything in one folder.
  [ "$(ls -A "$work/zip-$name")" = "saytally-$version-$name" ] || fail "$name unpacks into: $(ls -A "$work/zip-$name")"
  dir=$work/zip-$name/saytally-$version-$name
  files=$(cd "$dir" && find . -type f | sort)
  [ "$files" = $'./LICENSE.txt\n./README.txt\n./THIRD-PARTY-NOTICES.txt\n./bin/saytally.exe\n./share/saytally/saytally.msg' ] ||
    fail "$name holds: $files"
  grep -q '^libwinpthread\.a: from the Debian package ' "$dir/THIRD-PARTY-NOTICES.txt" ||
    fail "$name: THIRD-PARTY-NOTICES.txt names no winpthreads"
  for text in LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt; do
    [ "$(tr -cd '\n' <"$dir/$text" | wc -c)" = "$(grep -c $'\r$' "$dir/$text")" ] &&
      [ "$(tail -c 2 "$dir/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
      fail "$name: $text does not end every line in CR LF"
  done
  exe=$dir/bin/saytally.exe
  kind=$(file -b "$exe")
  [[ $kind == "$machine"* ]] || fail "$name: $kind"
  resource=$(strings -a -el "$exe")
  for entry in "ProductName saytally" "ProductVersion $version" "FileVersion $version"; do
    grep -A1 -x "${entry% *}" <<<"$resource" | grep -qx "${entry#* }" || fail "$name: no $entry"
  done
  grep -A1 -x LegalCopyright <<<"$resource" | grep -q 'MIT' || fail "$name: no licence in the resource"
  ! x86_64-w64-mingw32-objdump -p "$exe" | grep -E 'DLL Name: (libstdc|libgcc|libwinpthread)' ||
    fail "$name needs a MinGW DLL"
  count_samples wine "$exe"
  # Wine gives a program a console, and Ctrl-C, only on a terminal.
  "$on_terminal" "$interrupt" INT "$ctrl_c" wine "$exe"
done

echo "== the source tarball"
tar -xzf "$dist/saytally-$version.tar.gz" -C "$work"
source_dir=$work/saytally-$version
[ "$(cd "$source_dir" && find . -type f | sed 's|^\./||' | sort)" = "$( (git ls-tree -r --name-only "$commit" && echo MANIFEST) | sort)" ] ||
  fail "the source tarball does not hold exactly the commit's files and MANIFEST"
[ "$(cat "$source_dir/MANIFEST")" = "$(git -c core.quotePath=off ls-tree -r --name-only "$commit")" ] ||
  fail "MANIFEST does not list the commit's files"
test_command=$(sed -n '/<!-- test-command/{n;n;p;q}' "$source_dir/README.md")
offline=()
if unshare -n true 2>/dev/null; then
  offline=(unshare -n)
else
  echo "note: no network namespace here; the source tarball is built with the network up"
fi
start=$SECONDS
(cd "$source_dir" && "${offline[@]}" bash -c "$test_command" >"$work/source.log" 2>&1) ||
  { tail -n 40 "$work/source.log"; fail "the source tarball: $test_command"; }
(cd "$source_dir" && build/release/bin/saytally examples/quotes.qtx) | cmp -s - <(printf '\r\nexamples/quotes.qtx has 3 quotes.\r\n') ||
  fail "the source tarball's build does not count examples/quotes.qtx"
echo "ok: the source tarball builds and passes its tests offline ($((SECONDS - start)) s)"

echo "== build/dist"
(cd "$dist" && for file in $wanted; do
  printf '%-40s %8s  %s\n' "$file" "$(stat -c %s "$file")" "$(sha256sum "$file" | cut -d' ' -f1)"
done)
