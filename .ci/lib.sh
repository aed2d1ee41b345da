# SPDX-License-Identifier: MIT
# Sourced by .ci/run and its steps.

# need <package> <test>...: queues the package when the shell test fails,
# e.g. need cmake command -v cmake.
missing=()
need() {
  local package=$1
  shift
  "$@" >/dev/null 2>&1 || missing+=("$package")
}

# Installs what need queued, in one apt-get run, without the recommended
# packages: only what is named and what it depends on (qemu-user-static,
# for one, recommends binfmt-support, which registers emulators with the
# kernel).
install_missing() {
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  missing=()
}

# has_glob <pattern>: whether any file matches.
has_glob() {
  compgen -G "$1" >/dev/null
}

# install_build_deps: what packaging/debian/control names to build and test
# saytally, with build-essential, by apt-get build-dep: one list of them.
install_build_deps() {
  if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps packaging/debian/control 2>/dev/null; then
    return 0
  fi
  echo "installing the build dependencies of packaging/debian/control"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends ./packaging
}

# project_version: the version in CMakeLists.txt.
project_version() {
  sed -n 's/^project(saytally VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt
}

# debian_version: the Debian package's version, revision included, as
# debian/changelog gives it.
debian_version() {
  dpkg-parsechangelog -l packaging/debian/changelog -S Version
}

# make_builder: the normal user that builds, made once.
make_builder() {
  id -u saytally-builder >/dev/null 2>&1 || useradd --create-home saytally-builder
}

# as_builder <command>...: runs the command as build daemons do: as a
# normal user (saytally-builder, made for it, when CI runs as root), and
# without network where a network namespace can be had. It runs in /, as
# the checkout may be out of that user's reach: give it absolute paths.
as_builder() {
  if [ "$(id -u)" != 0 ]; then
    (cd / && "$@")
    return
  fi
  make_builder
  local offline=()
  if unshare -n true 2>/dev/null; then
    offline=(unshare -n)
  else
    echo "note: no network namespace here; built with the network up" >&2
  fi
  (cd / && "${offline[@]}" runuser -u saytally-builder -- "$@")
}

# give_to_builder <path>...: what as_builder's user must write.
give_to_builder() {
  [ "$(id -u)" = 0 ] || return 0
  make_builder
  chown -R saytally-builder: "$@"
}
