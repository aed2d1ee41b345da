# SPDX-License-Identifier: MIT
# Sourced by the project's shell scripts: CI's steps, scripts/dist.sh and the
# tests, so that each reads these facts one way. Its paths are taken from
# where it lies, as it runs in a clone, an unpacked source tarball and an
# autopkgtest source tree alike, from any working directory.
saytally_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# fail <message>: ends the script that sourced this, naming it.
fail() {
  echo "FAIL: ${0##*/}: $*" >&2
  exit 1
}

# project_version: the version of project() in CMakeLists.txt.
project_version() {
  sed -n 's/^project(saytally VERSION \([0-9][0-9.]*\).*/\1/p' "$saytally_root/CMakeLists.txt"
}

# debian_changelog <field>: a field of the newest entry of
# packaging/debian/changelog (Source, Version, ...), as Debian's tools read it.
debian_changelog() {
  dpkg-parsechangelog -l "$saytally_root/packaging/debian/changelog" -S "$1"
}

# debian_version: the Debian package's version, revision included.
debian_version() {
  debian_changelog Version
}

# unpack_for_debian <tarball> <directory> <version>: the source tarball
# unpacked in the directory, its modes as the umask leaves them, with
# packaging/debian copied to debian/, as a packager lays out the Debian
# source package saytally-<version>/. Self-contained, so that a script run
# as another user can take it whole (declare -f).
unpack_for_debian() {
  tar --no-same-permissions -xzf "$1" -C "$2" &&
    cp -r "$2/saytally-$3/packaging/debian" "$2/saytally-$3/debian"
}

# readme_test_command [<source dir>]: the command that README.md gives to
# build and test, of this tree or another.
readme_test_command() {
  sed -n '/<!-- test-command/{n;n;p;q}' "${1:-$saytally_root}/README.md"
}

# sample_counts: each sample file of examples/ and how many quotes it holds,
# "<name> <quotes>" a line, from examples/counts.txt; fails unless the table
# names every sample file there and nothing else.
sample_counts() {
  local table=$saytally_root/examples/counts.txt rows present
  rows=$(awk '/^#/ || !NF { next }
              NF != 2 || $2 !~ /^[0-9]+$/ { print FILENAME ": not a name and a count: " $0 > "/dev/stderr"; bad = 1 }
              { print $1, $2 }
              END { exit bad }' "$table") || return 1
  present=$(cd "$saytally_root/examples" && LC_ALL=C ls -- *.qtx)
  [ "$(cut -d ' ' -f 1 <<<"$rows" | LC_ALL=C sort)" = "$present" ] || {
    echo "$table does not name exactly the sample files of examples/: $(tr "\n" " " <<<"$present")" >&2
    return 1
  }
  printf '%s\n' "$rows"
}

# qemu_skips: the cases that skip under qemu, by their GoogleTest names, one
# a line in sorted order, from tests/qemu-skips.txt; fails on a line that is
# not a name and a reason, and on a name listed twice.
qemu_skips() {
  local list=$saytally_root/tests/qemu-skips.txt names
  names=$(awk '/^#/ || !NF { next }
               NF < 2 || $1 !~ /^([A-Za-z0-9_]+\/)?[A-Za-z0-9_]+\.[A-Za-z0-9_]+(\/[A-Za-z0-9_]+)?$/ {
                 print FILENAME ": not a case and why it skips: " $0 > "/dev/stderr"; bad = 1; next }
               { print $1 }
               END { exit bad }' "$list") || return 1
  names=$(LC_ALL=C sort <<<"$names")
  [ -z "$(uniq -d <<<"$names")" ] || { echo "$list names twice: $(uniq -d <<<"$names" | tr "\n" " ")" >&2; return 1; }
  printf '%s\n' "$names"
}
