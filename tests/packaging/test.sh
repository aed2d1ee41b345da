#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs saytally each way it ships into a temporary root and runs the
# installed copy there: counting the sample files, and interrupted runs that
# show the installed message file is found.
#
#   test.sh install|man|notices <build dir> <source dir> <version>
#   test.sh deb <.deb file> <source dir> <version>
#   test.sh rpm <.rpm file> <source dir> <version>
#   test.sh source|dsc|tarball|zip <release file> <source dir> <version>
# deb and rpm take a package that dpkg-buildpackage or rpmbuild made from
# packaging/; source, dsc, tarball and zip the release files of
# scripts/dist.sh: the source tarball, the Debian source package, a Linux
# tarball and a Windows ZIP (run under Wine, in the WINEPREFIX that the
# caller has readied with tests/windows/wine-session.sh), each checked
# against its target's line in cmake/targets.txt. notices checks a statically
# linked build tree's THIRD-PARTY-NOTICES against the map of the program's
# link, for any target.
#
# SAYTALLY_LAUNCHER, when set, is the command that runs the program (an
# emulator and its options), as for a .deb of another CPU.
#
# Exits 77 (skipped) when a tool that the mode needs is missing, unless
# SAYTALLY_PACKAGING_STRICT=1, as in CI, where that is a failure.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/common.sh"

mode=$1 build=$2 source=$3 version=$4
CMAKE=${CMAKE:-cmake}
# Split at blanks, as a command's words.
read -ra launcher <<<"${SAYTALLY_LAUNCHER:-}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# skip_without <tool>...: skips the mode unless every tool is at hand.
skip_without() {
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

# The sample files and their counts, from the one table of them.
counts=$(sample_counts) || fail "no table of the samples' counts"
mapfile -t samples <<<"$counts"
sample_names=("${samples[@]% *}")

# count_samples <directory> <command>...: the command counts each sample
# file, in that directory.
count_samples() {
  local dir=$1 sample file status
  shift
  for sample in "${samples[@]}"; do
    file=${sample% *}
    [ -f "$dir/$file" ] || fail "$dir/$file is missing"
    status=0
    (cd "$dir" && "$@" "$file") >"$work/out" 2>"$work/err" || status=$?
    expect "$* $file" "$status" 0 $'\r\n'"$file has ${sample#* } quotes."$'\r\n' ""
  done
}

# check_tree <prefix> <file under it>...: the files are there, and the
# program there counts the samples and finds its messages.
check_tree() {
  local prefix=$1 bin=$1/bin/saytally
  shift
  local file
  for file in bin/saytally share/saytally/saytally.msg "$@"; do
    [ -f "$prefix/$file" ] || fail "$prefix/$file is missing"
  done
  [ -x "$bin" ] || fail "$bin is not executable"
  count_samples "$prefix/share/doc/saytally/examples" "${launcher[@]}" "$bin"
  interrupted_run "$bin" INT "$ctrl_c"
  interrupted_run "$bin" QUIT "$quit_key"
  interrupted_run "$bin" TERM "$ended"
}

# release_target <release file> <suffix> <field>: a field of the target's
# line of the release file saytally-<version>-<target><suffix>.
release_target() {
  local name
  name=$(basename "$1" "$2")
  . "$source/scripts/targets.sh"
  target "${name#saytally-"$version"-}" "$3" || fail "$(basename "$1") is of no target"
}

# notices_name <notices file> <triplet>: the notices name the target the
# program was built for as its compiler does, which tells the CPU.
notices_name() {
  grep -qF " for $2." "$1" || fail "$(basename "$1") names not the target $2"
}

# The files of a plain install tree, besides the program and its messages.
tree_files=(share/man/man1/saytally.1 share/doc/saytally/README.md share/doc/saytally/NEWS.md
  share/doc/saytally/LICENSE)

# check_notices <prefix>: a program linked statically carries the notices
# of the C library and the compiler's runtime it holds (libgcc.a, whose
# helpers some CPUs need none of, or its unwinder libgcc_eh.a): the C
# library's version, where its source is, and the full texts of the LGPL 2.1
# and of the GCC runtime library exception.
check_notices() {
  local notices=$1/share/doc/saytally/THIRD-PARTY-NOTICES kind
  kind=$(LC_ALL=C readelf -lW "$1/bin/saytally")
  if grep -q 'INTERP' <<<"$kind"; then
    [ ! -e "$notices" ] || fail "a dynamically linked program with THIRD-PARTY-NOTICES"
    return 0
  fi
  [ -f "$notices" ] || fail "statically linked, but no share/doc/saytally/THIRD-PARTY-NOTICES"
  grep -q '^libc\.a: from the Debian package ' "$notices" || fail "THIRD-PARTY-NOTICES names no libc.a"
  grep -Eq '^libgcc(_eh)?\.a: from the Debian package ' "$notices" ||
    fail "THIRD-PARTY-NOTICES names no part of the compiler's runtime"
  grep -Eq '^libc\.a: from the Debian package .*, the GNU C Library version [0-9]+\.[0-9]+\.$' "$notices" ||
    fail "THIRD-PARTY-NOTICES gives no version of the C library"
  grep -q '^  glibc [^ ]*: apt-get source glibc=[^ ]*$' "$notices" ||
    fail "THIRD-PARTY-NOTICES says not where the C library's source is"
  check_texts "$notices" \
    "GNU LESSER GENERAL PUBLIC LICENSE" "Version 2.1, February 1999" \
    "TERMS AND CONDITIONS FOR COPYING, DISTRIBUTION AND MODIFICATION" "That's all there is to it!" \
    "GCC RUNTIME LIBRARY EXCEPTION" "Version 3.1, 31 March 2009"
}

# held_libraries <link map> <build dir>: the file names of the libraries
# that the linker took code or data from, each once, as the map's memory
# map shows its input sections: " <section> <address> <size> <file>", a
# long section name on a line of its own before the rest. Counted: the
# members of libraries outside the build tree, by their sections of some
# size, save those of an import library (.idata), which only name a DLL's
# function.
held_libraries() {
  awk -v build="$2/" '
    /^Linker script and memory map$/ { in_map = 1; next }
    !in_map { next }
    /^ [^ ]+$/ { section = substr($0, 2); next }
    /^ [^ ]* +0x[0-9a-f]+ +0x[0-9a-f]+ / {
      if (substr($0, 2, 1) != " ") { section = $1; size = $3 } else { size = $2 }
      file = $0
      sub(/^ [^ ]* +0x[0-9a-f]+ +0x[0-9a-f]+ +/, "", file)
      if (file !~ /^\// || index(file, build) == 1 ||
          size ~ /^0x0+$/ || file !~ /\.a\([^(]*\)$/) next
      if (section ~ /^\.idata\$/) { imports[file] = 1 } else { held[file] = 1 }
    }
    END {
      for (member in held) {
        if (member in imports) continue
        sub(/\([^(]*\)$/, "", member)
        sub(/.*\//, "", member)
        print member
      }
    }' "$1" | LC_ALL=C sort -u
}

# check_held <notices> <link map> <build dir>: the notices name exactly the
# libraries that the program holds parts of, each once.
check_held() {
  local named held extra missing
  named=$(sed -n 's/\r$//; s/^\([^ :]*\): from the Debian package .*/\1/p' "$1" | LC_ALL=C sort)
  [ -z "$(uniq -d <<<"$named")" ] || fail "$(basename "$1") names $(uniq -d <<<"$named" | xargs) twice"
  held=$(held_libraries "$2" "$3")
  [ -n "$held" ] || fail "$2 shows no library in the program"
  extra=$(comm -23 <(echo "$named") <(echo "$held") | xargs)
  missing=$(comm -13 <(echo "$named") <(echo "$held") | xargs)
  [ -z "$extra" ] || fail "$(basename "$1") names $extra, of which the program holds nothing"
  [ -z "$missing" ] || fail "the program holds parts of $missing, which $(basename "$1") does not name"
}

# check_texts <file> <line>...: each line is in the file, as a line of its
# own (leading blanks and a CR at its end aside).
check_texts() {
  local file=$1 line lines
  shift
  lines=$(sed 's/\r$//; s/^[[:space:]]*//' "$file")
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$lines" || fail "$(basename "$file") lacks '$line'"
  done
}

# check_archive_modes <listing>: in a listing as tar -tv or zipinfo gives
# it, every entry has a set mode: 0644 or 0755, directories 0755.
check_archive_modes() {
  local odd
  odd=$(awk '$1 !~ /^(-rw-r--r--|-rwxr-xr-x|drwxr-xr-x)$/' <<<"$1")
  [ -z "$odd" ] || fail "entries of another mode: $odd"
}

# one_folder <folder> <name>...: every name lies in the folder.
one_folder() {
  local top=$1 outside
  shift
  outside=$(printf '%s\n' "$@" | grep -v "^$top/" || true)
  [ -z "$outside" ] || fail "outside $top/: $outside"
}

case $mode in
  notices)
    # A statically linked program's notices, checked against the map of
    # the link that made the program.
    skip_without awk comm
    program=$build/bin/saytally notices=$build/notices/THIRD-PARTY-NOTICES
    if [ -f "$program.exe" ]; then
      program=$program.exe notices=$notices.txt
    fi
    map=$build/notices/saytally.map
    for file in "$program" "$notices" "$map"; do
      [ -f "$file" ] || fail "$file is missing"
    done
    grep -qE "^OUTPUT\\(bin/$(basename "$program") " "$map" || fail "$map is not the map of $program"
    [ ! "$notices" -ot "$program" ] || fail "$(basename "$notices") is older than $program"
    check_held "$notices" "$map" "$build"
    ;;

  install)
    "$CMAKE" --install "$build" --prefix "$work/prefix" >/dev/null
    check_tree "$work/prefix" "${tree_files[@]}"
    check_notices "$work/prefix"
    # A tree moved elsewhere as a whole still finds its messages.
    mv "$work/prefix" "$work/moved"
    check_tree "$work/moved" "${tree_files[@]}"
    ;;

  tarball)
    # A release tarball: one folder, its entries made to say root whoever
    # made it, as a tarball to unpack as root; the tree in it works.
    skip_without file readelf
    top=$(basename "$build" .tar.gz)
    words=$(release_target "$build" .tar.gz file)
    triplet=$(release_target "$build" .tar.gz triplet)
    listing=$(tar --numeric-owner -tvzf "$build") || fail "$build is no tarball"
    check_archive_modes "$listing"
    owners=$(awk '$2 != "0/0"' <<<"$listing")
    [ -z "$owners" ] || fail "entries not owned by 0/0: $owners"
    mapfile -t names < <(tar -tzf "$build")
    one_folder "$top" "${names[@]}"
    mkdir -p "$work/root"
    tar -xzf "$build" -C "$work/root"
    check_tree "$work/root/$top" "${tree_files[@]}"
    check_notices "$work/root/$top"
    notices_name "$work/root/$top/share/doc/saytally/THIRD-PARTY-NOTICES" "$triplet"
    kind=$(file -b "$work/root/$top/bin/saytally")
    [[ $kind == "$words"* ]] || fail "not $words: $kind"
    ;;

  zip)
    # A Windows ZIP: one folder, the texts with CR LF, the samples as in the
    # source, the program with its version resource and no MinGW DLL; run
    # under Wine, also as README.txt's example says.
    skip_without unzip zipinfo file strings x86_64-w64-mingw32-objdump wine script
    top=$(basename "$build" .zip)
    words=$(release_target "$build" .zip file)
    triplet=$(release_target "$build" .zip triplet)
    check_archive_modes "$(zipinfo "$build" | sed '1,2d;$d')"
    mapfile -t names < <(zipinfo -1 "$build")
    one_folder "$top" "${names[@]}"
    unzip -q "$build" -d "$work/zip"
    dir=$work/zip/$top
    files=$(cd "$dir" && find . -type f | LC_ALL=C sort)
    want=$(printf './%s\n' LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt bin/saytally.exe \
      share/saytally/saytally.msg "${sample_names[@]/#/examples/}" | LC_ALL=C sort)
    [ "$files" = "$want" ] || fail "$top holds: $files"
    # Test data of set line ends: never converted on the way.
    for sample in "${sample_names[@]}"; do
      cmp -s "$dir/examples/$sample" "$source/examples/$sample" || fail "examples/$sample is not the source's"
    done
    for text in LICENSE.txt README.txt THIRD-PARTY-NOTICES.txt; do
      [ "$(tr -cd '\n' <"$dir/$text" | wc -c)" = "$(grep -c $'\r$' "$dir/$text")" ] &&
        [ "$(tail -c 2 "$dir/$text" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
        fail "$text does not end every line in CR LF"
    done
    notices=$dir/THIRD-PARTY-NOTICES.txt
    notices_name "$notices" "$triplet"
    # Its start-up code and the compiler's runtime; that the notices name
    # no more and no less than the program holds, the build tree's notices
    # mode checks against the link map.
    for library in libmingw32.a libgcc.a; do
      grep -q "^$library: from the Debian package " "$notices" || fail "THIRD-PARTY-NOTICES.txt names no $library"
    done
    check_texts "$notices" "Files: mingw-w64-crt/crt/*" \
      "GCC RUNTIME LIBRARY EXCEPTION" "Version 3.1, 31 March 2009"
    exe=$dir/bin/saytally.exe
    kind=$(file -b "$exe")
    [[ $kind == "$words"* ]] || fail "not $words: $kind"
    resource=$(strings -a -el "$exe")
    for entry in "ProductName saytally" "ProductVersion $version" "FileVersion $version"; do
      grep -qx "${entry#* }" <<<"$(grep -A1 -x "${entry% *}" <<<"$resource")" || fail "no $entry in the version resource"
    done
    grep -q 'MIT' <<<"$(grep -A1 -x LegalCopyright <<<"$resource")" || fail "no licence in the version resource"
    ! x86_64-w64-mingw32-objdump -p "$exe" | grep -E 'DLL Name: (libstdc|libgcc|libwinpthread)' ||
      fail "$top needs a MinGW DLL"
    count_samples "$dir/examples" wine "$exe"
    # README.txt's example, in the folder it names, through cmd.exe as there.
    readme=$(sed 's/\r$//' "$dir/README.txt")
    example=$(grep -A3 -xF "    cd /d C:\\Tools\\$top" <<<"$readme") ||
      fail "README.txt's example is not in C:\\Tools\\$top"
    command=$(sed -n '2s/^    //p' <<<"$example")
    shown=$(sed -n '4s/^    //p' <<<"$example")
    [ "$command" = 'bin\saytally.exe examples\quotes.qtx' ] || fail "README.txt's example runs: $command"
    status=0
    (cd "$dir" && wine cmd /c "$command") >"$work/out" 2>"$work/err" </dev/null || status=$?
    expect "README.txt's example" "$status" 0 $'\r\n'"$shown"$'\r\n' ""
    # Wine gives a program a console, and Ctrl-C, only on a terminal.
    "$source/tests/windows/on-terminal.sh" bash "$source/tests/interrupt.sh" INT "$ctrl_c" wine "$exe" ||
      fail "$exe interrupted by Ctrl-C"
    ;;

  source)
    # The source tarball: the commit's files and MANIFEST, in one folder,
    # and the README's build and tests pass in it without network, in a
    # path with a blank.
    skip_without tar cmake
    top=saytally-$version
    [ "$(basename "$build")" = "$top.tar.gz" ] || fail "$(basename "$build") is not $top.tar.gz"
    listing=$(tar -tvzf "$build") || fail "$build is no tarball"
    check_archive_modes "$listing"
    mapfile -t names < <(tar -tzf "$build")
    one_folder "$top" "${names[@]}"
    mkdir "$work/un packed"
    tar -xzf "$build" -C "$work/un packed"
    dir=$work/un\ packed/$top
    [ "$(cd "$dir" && find . -type f | sed 's|^\./||' | sort)" = "$( (cat "$dir/MANIFEST" && echo MANIFEST) | sort)" ] ||
      fail "the source tarball does not hold exactly the files of its MANIFEST, and MANIFEST"
    if git -C "$source" rev-parse --verify -q HEAD >/dev/null; then
      [ "$(cat "$dir/MANIFEST")" = "$(git -C "$source" -c core.quotePath=off ls-tree -r --name-only HEAD)" ] ||
        fail "MANIFEST does not list the files of $source's commit"
    fi
    test_command=$(readme_test_command "$dir")
    offline=()
    if unshare -n true 2>/dev/null; then
      offline=(unshare -n)
    else
      echo "note: no network namespace here; the source tarball is built with the network up"
    fi
    (cd "$dir" && "${offline[@]}" bash -c "$test_command" >"$work/source.log" 2>&1) ||
      fail "$test_command in the unpacked source tarball: $(tail -n 40 "$work/source.log")"
    count_samples "$dir/examples" "$dir/build/release/bin/saytally"
    ;;

  dsc)
    # The Debian source package: 3.0 (quilt) on the source tarball as its
    # .orig.tar.gz, its debian/ the tarball's packaging/debian.
    skip_without dpkg-source
    dir=$(dirname "$build")
    grep -qx 'Format: 3.0 (quilt)' "$build" || fail "$(basename "$build") is not of format 3.0 (quilt)"
    orig=$dir/saytally_$version.orig.tar.gz
    [ -f "$orig" ] || fail "no $(basename "$orig") beside $(basename "$build")"
    if [ -f "$dir/saytally-$version.tar.gz" ]; then
      cmp -s "$orig" "$dir/saytally-$version.tar.gz" || fail "the .orig.tar.gz is not the source tarball"
    fi
    debian_tar=$(sed -n 's/^ [0-9a-f]\{64\} [0-9]* \(saytally_.*\.debian\.tar\.xz\)$/\1/p;T;q' "$build")
    [ -n "$debian_tar" ] && [ -f "$dir/$debian_tar" ] || fail "$(basename "$build") names no .debian.tar.xz beside it"
    check_archive_modes "$(tar -tvJf "$dir/$debian_tar")"
    dpkg-source -x "$build" "$work/package" >"$work/dpkg-source.log" 2>&1 ||
      fail "dpkg-source -x: $(cat "$work/dpkg-source.log")"
    [ -x "$work/package/debian/rules" ] || fail "debian/rules is missing or not executable"
    diff -r "$work/package/packaging/debian" "$work/package/debian" >"$work/diff" ||
      fail "debian/ is not the tarball's packaging/debian: $(cat "$work/diff")"
    ;;

  deb)
    # What lintian checks (fields, modes, stripping, hardening, the
    # copyright file, compressed and time-free gzip files) lintian checks:
    # here, what only this project knows.
    skip_without dpkg dpkg-deb file readelf
    deb=$build
    [ -f "$deb" ] || fail "no package $deb"
    field() { dpkg-deb -f "$deb" "$1"; }
    [[ $(basename "$deb") == saytally_"$(field Version)"_"$(field Architecture)".deb ]] ||
      fail "file name $(basename "$deb")"
    [ "$(field Package)" = saytally ] || fail "Package: $(field Package)"
    [[ $(field Version) =~ ^$version-[0-9]+$ ]] || fail "Version: $(field Version)"
    outside=$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v -e '^\./$' -e '^\./usr/' || true)
    [ -z "$outside" ] || fail "installs outside /usr: $outside"

    dpkg-deb -x "$deb" "$work/root"
    usr=$work/root/usr
    program=$usr/bin/saytally
    # Linked against the C library, so that its updates reach the program.
    grep -q 'NEEDED.*libc\.so' <<<"$(readelf -d "$program")" || fail "not linked against libc: $(file -b "$program")"

    doc=$usr/share/doc/saytally
    for file in copyright changelog.gz README.md.gz examples/quotes.qtx; do
      [ -f "$doc/$file" ] || fail "no /usr/share/doc/saytally/$file"
    done
    for file in NEWS.md NEWS.md.gz; do
      [ ! -e "$doc/$file" ] || fail "/usr/share/doc/saytally/$file: NEWS is changelog.gz"
    done
    grep -q '^License: Expat$' "$doc/copyright" || fail "copyright names no Expat (MIT) licence"
    gzip -dc "$doc/changelog.gz" | cmp -s - "$source/NEWS.md" || fail "changelog.gz is not NEWS.md"
    # Policy wants documents over 4 KiB compressed, which lintian leaves alone.
    big=$(find "$doc" -type f ! -name '*.gz' ! -name copyright -size +4096c)
    [ -z "$big" ] || fail "not compressed: $big"
    grep -q "^\.TH SAYTALLY 1 .*\"saytally $version\"" <<<"$(gzip -dc "$usr/share/man/man1/saytally.1.gz")" ||
      fail "the packaged manual page does not name version $version"
    check_tree "$usr" share/man/man1/saytally.1.gz
    ;;

  rpm)
    skip_without rpm rpm2cpio cpio
    # Absolute: rpm2cpio reads it from the unpacking folder.
    package=$(realpath "$build")
    [ -f "$package" ] || fail "no package $package"
    query() { rpm -qp --queryformat "$1" "$package" 2>/dev/null; }
    [ "$(query '%{NAME} %{VERSION} %{LICENSE}')" = "saytally $version MIT" ] ||
      fail "name, version, licence: $(query '%{NAME} %{VERSION} %{LICENSE}')"
    outside=$(rpm -qlp "$package" 2>/dev/null | grep -v '^/usr/' || true)
    [ -z "$outside" ] || fail "installs outside /usr: $outside"
    mkdir "$work/root"
    (cd "$work/root" && rpm2cpio "$package" | cpio -idm --quiet)
    usr=$work/root/usr
    grep -q 'NEEDED.*libc\.so' <<<"$(readelf -d "$usr/bin/saytally")" || fail "not linked against libc"
    grep -q '^libc\.so\.6' <<<"$(query '[%{REQUIRENAME}\n]')" || fail "requires no libc.so.6: $(query '[%{REQUIRENAME} ]')"
    # The licence goes where the distribution keeps licences, with the docs apart.
    grep -q '/LICENSE$' <<<"$(rpm -qp --licensefiles "$package" 2>/dev/null)" || fail "LICENSE is not marked %license"
    docs=$(rpm -qp --docfiles "$package" 2>/dev/null)
    for file in README.md NEWS.md examples/quotes.qtx; do
      grep -q "/$file\$" <<<"$docs" || fail "$file is not marked %doc"
    done
    # Compressed, as the distribution's brp-compress does it.
    grep -q "^\.TH SAYTALLY 1 .*\"saytally $version\"" <<<"$(gzip -dc "$usr/share/man/man1/saytally.1.gz")" ||
      fail "no manual page saytally.1.gz of version $version"
    check_tree "$usr"
    ;;

  man)
    skip_without mandoc groff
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
