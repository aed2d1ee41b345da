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

# readme_test_command [<source dir>]: the command that README.md gives to
# build and test, of this tree or another.
readme_test_command() {
  sed -n '/<!-- test-command/{n;n;p;q}' "${1:-$saytally_root}/README.md"
}
