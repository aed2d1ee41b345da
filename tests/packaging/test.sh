#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs saytally each way it ships into a temporary root and runs the
# installed copy there: counting the sample files, and interrupted runs that
# show the installed message file is found.
#
#   test.sh install|tgz|man <build dir> <source dir> <version>
#   test.sh deb <.deb file> <source dir> <version>
#   test.sh rpm <.rpm file> <source dir> <version>
# deb and rpm take a package that dpkg-buildpackage or rpmbuild made from
# packaging/.
#
# SAYTALLY_LAUNCHER, when set, is the command that runs the program (an
# emulator and its options), as for a .deb of another CPU.
#
# Exits 77 (skipped) when a tool that the mode needs is missing, unless
# SAYTALLY_PACKAGING_STRICT=1, as in CI, where that is a failure.
set -euo pipefail

mode=$1 build=$2 source=$3 version=$4
CMAKE=${CMAKE:-cmake}
CPACK=${CPACK:-cpack}
# Split at blanks, as a command's words.
read -ra launcher <<<"${SAYTALLY_LAUNCHER:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    [ "${SAYTALLY_PACKAGING_STRICT:-0}" = 1 ] && fail "$tool is missing"
    echo "skipped: $tool is missing"
    exit 77
  done
}

# expect <what> <status> <wanted status> <wanted stdout> <wanted stderr>:
# compares the last run (its output in $work/out and $work/err) byte for byte.
expect() {
  printf '%s' "$4" >"$work/want.out"
  printf '%s' "$5" >"$work/want.err"
  [ "$2" = "$3" ] || fail "$1: status $2, wanted $3"
  cmp -s "$work/out" "$work/want.out" || fail "$1: stdout $(od -c "$work/out")"
  cmp -s "$work/err" "$work/want.err" || fail "$1: stderr $(od -c "$work/err")"
}

# The texts that the user must see, as every test expects them.
text() { bash "$source/tests/interruption_text.sh" "$1"; }
ctrl_c=$(text CTRL_C_TEXT)
quit_key=$(text QUIT_KEY_TEXT)
ended=$(text ENDED_TEXT)

# Interrupts the program while it waits on a pipe that stays open.
interrupted_run() {
  bash "$source/tests/interrupt.sh" "$2" "$3" "${launcher[@]}" "$1" ||
    fail "$1 interrupted by SIG$2"
}

# check_tree <prefix> <file under it>...: the files are there, and the
# program there counts the samples and finds its messages.
check_tree() {
  local prefix=$1 bin=$1/bin/saytally examples=$1/share/doc/saytally/examples
  shift
  local file
  for file in bin/saytally share/saytally/saytally.msg "$@"; do
    [ -f "$prefix/$file" ] || fail "$prefix/$file is missing"
  done
  [ -x "$bin" ] || fail "$bin is not executable"

  local sample status
  for sample in quotes.qtx:3 bare-lf.qtx:3 end-marker.qtx:2; do
    file=${sample%:*}
    [ -f "$examples/$file" ] || fail "$examples/$file is missing"
    status=0
    (cd "$examples" && "${launcher[@]}" "$bin" "$file") >"$work/out" 2>"$work/err" || status=$?
    expect "$bin $file" "$status" 0 $'\r\n'"$file has ${sample#*:} quotes."$'\r\n' ""
  done

  interrupted_run "$bin" INT "$ctrl_c"
  interrupted_run "$bin" QUIT "$quit_key"
  interrupted_run "$bin" TERM "$ended"
}

make_package() {
  "$CPACK" --config "$build/CPackConfig.cmake" -G "$1" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    fail "cpack -G $1: $(cat "$work/cpack.log")"
}

# The files of a plain install tree, besides the program and its messages.
tree_files=(share/man/man1/saytally.1 share/doc/saytally/README.md share/doc/saytally/NEWS.md
  share/doc/saytally/LICENSE)

# check_notices <prefix>: a program linked statically carries the notices
# of the C library and the runtime it holds.
check_notices() {
  local notices=$1/share/doc/saytally/THIRD-PARTY-NOTICES kind library
  kind=$(LC_ALL=C readelf -lW "$1/bin/saytally")
  if grep -q 'INTERP' <<<"$kind"; then
    [ ! -e "$notices" ] || fail "a dynamically linked program with THIRD-PARTY-NOTICES"
    return 0
  fi
  [ -f "$notices" ] || fail "statically linked, but no share/doc/saytally/THIRD-PARTY-NOTICES"
  for library in libc.a libgcc.a; do
    grep -q "^$library: from the Debian package " "$notices" || fail "THIRD-PARTY-NOTICES names no $library"
  done
  grep -q 'GNU Lesser General Public License' "$notices" || fail "THIRD-PARTY-NOTICES lacks the C library's licence"
}

case $mode in
  install)
    "$CMAKE" --install "$build" --prefix "$work/prefix" >/dev/null
    check_tree "$work/prefix" "${tree_files[@]}"
    check_notices "$work/prefix"
    # A tree moved elsewhere as a whole still finds its messages.
    mv "$work/prefix" "$work/moved"
    check_tree "$work/moved" "${tree_files[@]}"
    ;;

  tgz)
    make_package TGZ
    mkdir "$work/root"
    tar -xzf "$work/pkg/saytally-$version-Linux.tar.gz" -C "$work/root"
    check_tree "$work/root/saytally-$version-Linux" "${tree_files[@]}"
    check_notices "$work/root/saytally-$version-Linux"
    ;;

  deb)
    need dpkg dpkg-deb file readelf hardening-check
    deb=$build
    [ -f "$deb" ] || fail "no package $deb"
    field() { dpkg-deb -f "$deb" "$1"; }
    arch=$(field Architecture)
    [[ $(basename "$deb") == saytally_"$(field Version)"_"$arch".deb ]] || fail "file name $(basename "$deb")"
    [ "$(field Package)" = saytally ] || fail "Package: $(field Package)"
    [[ $(field Version) =~ ^$version-[0-9]+$ ]] || fail "Version: $(field Version)"
    [[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
    [ "$(field Description | wc -l)" -ge 2 ] || fail "no long description"

    outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
    [ -z "$outside" ] || fail "installs outside /usr: $outside"

    dpkg-deb -x "$deb" "$work/root"
    usr=$work/root/usr
    program=$usr/bin/saytally
    # Linked against the C library, which the package depends on, so that
    # its updates reach the program; built and stripped as Debian's own.
    readelf -d "$program" | grep -q 'NEEDED.*libc\.so' || fail "not linked against libc: $(file -b "$program")"
    [[ $(field Depends) =~ (^|, )libc6\ \(\>=\ [0-9.]+\)($|,) ]] || fail "Depends: '$(field Depends)'"
    # No package on this system's C library can show control-flow
    # protection: its start files are built without it.
    hardening-check --nocfprotection "$program" >"$work/hardening.log" 2>&1 ||
      fail "hardening-check: $(cat "$work/hardening.log")"
    [[ $(file -b "$program") == *", stripped"* ]] || fail "not stripped: $(file -b "$program")"
    sections=$(readelf -SW "$program" | grep -E -o ' \.(comment|note) ' || true)
    [ -z "$sections" ] || fail "sections left in the program:$sections"

    doc=$usr/share/doc/saytally
    for file in copyright changelog.Debian.gz changelog.gz README.md.gz examples/quotes.qtx; do
      [ -f "$doc/$file" ] || fail "no /usr/share/doc/saytally/$file"
    done
    for file in LICENSE NEWS.md NEWS.md.gz; do
      [ ! -e "$doc/$file" ] || fail "/usr/share/doc/saytally/$file: the licence is in copyright, NEWS in changelog.gz"
    done
    head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
      fail "copyright is not machine-readable"
    grep -q '^License: Expat$' "$doc/copyright" || fail "copyright names no Expat (MIT) licence"
    grep -q '^ Permission is hereby granted' "$doc/copyright" || fail "copyright lacks the licence text"
    gzip -dc "$doc/changelog.Debian.gz" | head -n 1 | grep -q "^saytally ($(field Version)) " ||
      fail "changelog.Debian.gz does not start with $(field Version)"
    gzip -dc "$doc/changelog.gz" | cmp -s - "$source/NEWS.md" || fail "changelog.gz is not NEWS.md"
    # Every document over 4 KiB is compressed, and no gzip header carries a time.
    big=$(find "$doc" -type f ! -name '*.gz' ! -name copyright -size +4096c)
    [ -z "$big" ] || fail "not compressed: $big"
    while read -r file; do
      [ "$(od -An -tu4 -j4 -N4 "$file" | tr -d ' ')" = 0 ] || fail "$file carries a time stamp"
    done < <(find "$usr" -name '*.gz')
    gzip -dc "$usr/share/man/man1/saytally.1.gz" | grep -q "^\.TH SAYTALLY 1 .*\"saytally $version\"" ||
      fail "the packaged manual page does not name version $version"
    check_tree "$usr" share/man/man1/saytally.1.gz
    ;;

  rpm)
    need rpm rpm2cpio cpio
    package=$build
    [ -f "$package" ] || fail "no package $package"
    query() { rpm -qp --queryformat "$1" "$package" 2>/dev/null; }
    [ "$(query '%{NAME} %{VERSION} %{LICENSE}')" = "saytally $version MIT" ] ||
      fail "name, version, licence: $(query '%{NAME} %{VERSION} %{LICENSE}')"
    outside=$(rpm -qlp "$package" 2>/dev/null | grep -v '^/usr/' || true)
    [ -z "$outside" ] || fail "installs outside /usr: $outside"
    mkdir "$work/root"
    (cd "$work/root" && rpm2cpio "$package" | cpio -idm --quiet)
    usr=$work/root/usr
    readelf -d "$usr/bin/saytally" | grep -q 'NEEDED.*libc\.so' || fail "not linked against libc"
    query '[%{REQUIRENAME}\n]' | grep -q '^libc\.so\.6' || fail "requires no libc.so.6: $(query '[%{REQUIRENAME} ]')"
    # The licence goes where the distribution keeps licences, with the docs apart.
    rpm -qp --licensefiles "$package" 2>/dev/null | grep -q '/LICENSE$' || fail "LICENSE is not marked %license"
    for file in README.md NEWS.md examples/quotes.qtx; do
      rpm -qp --docfiles "$package" 2>/dev/null | grep -q "/$file\$" || fail "$file is not marked %doc"
    done
    man=$(find "$usr/share/man/man1" -name 'saytally.1*' | head -n 1)
    [ -n "$man" ] || fail "no manual page"
    check_tree "$usr"
    ;;

  man)
    need mandoc groff
    page=$build/share/man/man1/saytally.1
    grep -q "^\.TH SAYTALLY 1 [0-9-]* \"saytally $version\"" "$page" ||
      fail "the manual page does not name version $version"
    ! grep -n '@[A-Z_]*@' "$page" || fail "the manual page has a setting left unfilled"
    for section in AUTHORS COPYRIGHT; do
      grep -q "^\.SH $section\$" "$page" || fail "the manual page has no $section section"
    done
    out=$(mandoc -T lint "$page" 2>&1) || true
    [ -z "$out" ] || fail "mandoc -T lint: $out"
    out=$(groff -man -ww -z "$page" 2>&1) || true
    [ -z "$out" ] || fail "groff -man -ww -z: $out"
    ;;

  *)
    fail "unknown mode $mode"
    ;;
esac
echo "ok: $mode"
