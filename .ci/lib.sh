# SPDX-License-Identifier: MIT
# Sourced by .ci/run and its steps.
. scripts/common.sh
. scripts/targets.sh
# ctest runs as many tests at once as the machine has CPUs; Ninja builds so.
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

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

# need_targets <target>...: queues what cmake/targets.txt says the targets
# need here, with the foreign Debian architectures of multiarch packages.
need_targets() {
  local name package
  for name in "$@"; do
    for package in $(target "$name" needs | tr , ' '); do
      [ "$package" != - ] || continue
      [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ] || continue
      if [[ $package == *:* ]] && ! grep -qx "${package#*:}" <<<"$(dpkg --print-foreign-architectures)"; then
        dpkg --add-architecture "${package#*:}"
      fi
      missing+=("$package")
    done
  done
}

# has_glob <pattern>: whether any file matches.
has_glob() {
  compgen -G "$1" >/dev/null
}

# install_clang <sanitizer runtime>: the build dependencies, and clang with
# the runtime library (asan, fuzzer) of the sanitizer presets.
install_clang() {
  install_build_deps
  need clang command -v clang++
  need libclang-rt-dev has_glob "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.$1-x86_64.a"
  install_missing
}

# install_build_deps: what packaging/debian/control names to build and test
# saytally, with build-essential, by apt-get build-dep: one list of them;
# and Ninja, which the presets build with.
install_build_deps() {
  need ninja-build command -v ninja
  install_missing
  if command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps packaging/debian/control 2>/dev/null; then
    return 0
  fi
  echo "installing the build dependencies of packaging/debian/control"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends ./packaging
}

# skip_reasons <build dir>: each case that the last ctest run there skipped
# or left out, and why, from its JUnit report: GoogleTest's reason, or the
# line "Skipped: <why>" (or "skipped: ") of a test that is no GoogleTest case.
skip_reasons() {
  awk '/<testcase / { test = $2; sub(/^name="/, "", test); sub(/"$/, "", test) }
       /<testcase .*status="notrun"/ { skipped = 1 }
       /<\/testcase>/ { skipped = 0 }
       /^\[   NOTE   \] / { sub(/^\[   NOTE   \] /, ""); print "  left out of " test ": " $0 }
       skipped && /: Skipped$/ { getline; print "  skipped " test ": " $0; next }
       skipped && /(^|<system-out>)(-- )?[Ss]kipped: / {
         sub(/^.*[Ss]kipped: /, ""); print "  skipped " test ": " $0 }' "$1/junit.xml"
}

# skipped_cases <build dir>: the cases that the last ctest run there skipped,
# one a line, by their GoogleTest names as GoogleTest prints them (ctest's
# names carry a prefix and, for a parameter, a comment); a skipped test that
# is no GoogleTest case by its ctest name.
skipped_cases() {
  awk '/<testcase / {
         name = $0; sub(/^.*<testcase name="/, "", name); sub(/".*$/, "", name)
         skipped = /status="notrun"/; named = 0
       }
       skipped && /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ { print $4; named = 1 }
       /<\/testcase>|<testcase .*\/>/ { if (skipped && !named) print name; skipped = 0 }' "$1/junit.xml"
}

# check_qemu_skips <build dir>: fails, naming the difference, unless the
# cases skipped there are exactly those of tests/qemu-skips.txt.
check_qemu_skips() {
  local listed skipped
  listed=$(qemu_skips) || return 1
  [ -n "$listed" ] || { echo "tests/qemu-skips.txt lists no case"; return 1; }
  skipped=$(skipped_cases "$1" | LC_ALL=C sort -u) || return 1
  [ "$listed" != "$skipped" ] || return 0
  echo "the cases skipped in $1 are not those of tests/qemu-skips.txt:"
  comm -13 <(echo "$listed") <(grep -v '^$' <<<"$skipped") | sed 's/^/  skipped, not listed: /'
  comm -23 <(echo "$listed") <(grep -v '^$' <<<"$skipped") | sed 's/^/  listed, not skipped: /'
  return 1
}

# lint <package file>...: lintian, as the builder, failing on what it only
# notes too, as it has taken over the checks of the packages' fields, modes,
# stripping, hardening and copyright file. Left out are the tags that only a
# public address could answer (a home page, a watch file, upstream
# metadata), which saytally does not have.
lint() {
  as_builder lintian -I --pedantic --fail-on error,warning,info,pedantic \
    --suppress-tags no-homepage-field,debian-watch-file-is-missing,upstream-metadata-file-is-missing \
    "$@" || { echo "lintian: errors, warnings or notes"; return 1; }
}

# reprotest_deb <source dir> <store dir> <dpkg-buildpackage option>...: the
# binary package of the unpacked source package built twice by reprotest,
# under its variations but the two that run the build through sudo -h,
# which Debian 12's sudo refuses; the builds are kept in the store dir.
reprotest_deb() {
  local dir=$1 store=$2
  shift 2
  reprotest --vary=-domain_host,-user_group --min-cpus="$(nproc)" --store-dir="$store" \
    -s "$dir" "dpkg-buildpackage -B -us -uc $*" '../*.deb' -- null >"$store.log" 2>&1 ||
    { grep -v -E '^(/usr/bin/[^ ]*\+\+|cd ) ' "$store.log" | tail -n 60; echo "reprotest failed"; return 1; }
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
