#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# autopkgtest: the tests of packaging/debian/tests run on the .deb, from its
# Debian source package, once as root and once as a normal user. The testbed
# is a throwaway root that debootstrap makes for this run, used through
# autopkgtest-virt-chroot with /proc and /dev mounted in a mount namespace of
# its own, so that this machine keeps nothing of it. The package is the one
# step 30 left in build/ci-debian/, or one that scripts/dist.sh makes when
# this step runs alone. Every test must pass: none run, or one skipped, fails.
# The logs stay in build/ci-autopkgtest/.
set -euo pipefail

. .ci/lib.sh
need git command -v git
need autopkgtest command -v autopkgtest
need debootstrap command -v debootstrap
need dpkg-dev command -v dpkg-parsechangelog
install_missing

version=$(debian_version)
arch=$(dpkg --print-architecture)
packages=build/ci-debian
if [ ! -e "$packages/saytally_${version}_$arch.deb" ] || [ ! -e "$packages/saytally_$version.dsc" ]; then
  echo "no saytally $version in $packages: made by scripts/dist.sh"
  install_build_deps
  start=$SECONDS
  scripts/dist.sh source debian-source "deb-$arch"
  echo "dist.sh: $((SECONDS - start)) s"
  packages=build/dist
fi
deb=$PWD/$packages/saytally_${version}_$arch.deb
dsc=$PWD/$packages/saytally_$version.dsc

# The testbed is of this machine's release, from the mirror its apt uses.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ ! -e "$file" ] || sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || fail "no apt sources on this machine"
# first_uri <awk condition on the line>: the first URI of a deb line or
# URIs field that matches.
first_uri() {
  awk "(/^deb / || /^URIs:/) && ($1) {
         for (i = 2; i <= NF; i++) if (\$i ~ /^[a-z+]+:\\/\\//) { print \$i; exit }
       }" "${sources[@]}"
}
mirror=$(first_uri '!/security/')
security=$(first_uri '/security/')
[ -n "$mirror" ] || fail "no Debian mirror in ${sources[*]}"

# Mounts for the testbed are made in mount namespaces whose mounts reach no
# other. Where / is no mount point (this step run in a chroot) its
# propagation cannot be set: every mount in sight must be private already,
# as in a chroot set up in a private namespace.
if unshare --mount --propagation private true 2>/dev/null; then
  propagation=private
elif ! grep -qE ' (shared|master):' /proc/self/mountinfo; then
  propagation=unchanged
else
  fail "no private mount namespace: / is no mount point, and some mounts are shared"
fi

logs=$PWD/build/ci-autopkgtest
rm -rf "$logs" && mkdir -p "$logs"
work=$(mktemp -d)
# Whatever was mounted lived in a namespace, gone with it; still, nothing
# here crosses into another file system.
trap 'rm -rf --one-file-system "$work"' EXIT
root=$work/root
start=$SECONDS
# debootstrap mounts /proc and /sys in the root while it works: in a mount
# namespace, a failed run leaves them on nothing.
unshare --mount --propagation "$propagation" \
  debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$logs/debootstrap.log" 2>&1 </dev/null ||
  { tail -n 40 "$logs/debootstrap.log"; fail "debootstrap $suite from $mirror"; }
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
} >"$root/etc/apt/sources.list"
cp /etc/resolv.conf "$root/etc/resolv.conf"
chroot "$root" bash -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get dist-upgrade -y -qq' \
  >"$logs/apt.log" 2>&1 </dev/null || { cat "$logs/apt.log"; fail "apt-get in the testbed"; }
chroot "$root" useradd --create-home --user-group saytally-tester
echo "testbed: $suite from $mirror, $((SECONDS - start)) s"

# run_autopkgtest <name> <autopkgtest option>...: one run, its summary
# printed; its output stays in build/ci-autopkgtest/<name>/, and what failed
# is shown.
run_autopkgtest() {
  local name=$1 status=0 start=$SECONDS out=$logs/$1 test result stream
  shift
  # shellcheck disable=SC2016
  unshare --mount --propagation "$propagation" bash -euc '
    root=$1
    shift
    # A mount point of its own: a test that makes a mount namespace in it
    # must be able to change the propagation of its /.
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    exec autopkgtest "$@" -- chroot "$root"' \
    _ "$root" --output-dir="$out" --timeout-test=900 "$@" "$deb" "$dsc" \
    >"$logs/$name.log" 2>&1 </dev/null || status=$?
  echo "autopkgtest as $name: status $status, $((SECONDS - start)) s"
  sed 's/^/  /' "$out/summary" 2>/dev/null || true
  # Status 0: every test passed; 2: some skipped, 8: none ran, 4 and more:
  # failures.
  if [ "$status" = 0 ] && awk 'NF { n++; if ($2 != "PASS") bad++ } END { exit !(n > 0 && !bad) }' "$out/summary"; then
    return 0
  fi
  if [ -e "$out/summary" ]; then
    while read -r test result _; do
      [ "$result" != PASS ] || continue
      for stream in stdout stderr; do
        [ ! -s "$out/$test-$stream" ] || { echo "== $test, $stream:" && tail -n 80 "$out/$test-$stream"; }
      done
    done <"$out/summary"
  fi
  echo "== the end of autopkgtest's log:"
  tail -n 15 "$logs/$name.log"
  fail "autopkgtest as $name"
}

run_autopkgtest root
run_autopkgtest saytally-tester --user=saytally-tester
