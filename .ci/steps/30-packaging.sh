#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: the install tree and the .tar.gz of the release build, and the
# .deb from the Debian package's own build, each installed into a temporary
# root and run there; the manual page and the .deb linted.
set -euo pipefail

. .ci/lib.sh
need dpkg-dev command -v dpkg-shlibdeps
need devscripts command -v hardening-check
need file command -v file
need lintian command -v lintian
need mandoc command -v mandoc
need groff-base command -v groff
install_missing

# Strict: a missing tool fails here instead of skipping the test.
export SAYTALLY_PACKAGING_STRICT=1
cmake --workflow --preset release
ctest --preset release -L packaging
(cd build/release && cpack)

# Builds, runs all tests (the .deb's among them) and makes the package.
cmake --workflow --preset deb
lintian -I --pedantic --fail-on error,warning build/deb/saytally_*.deb
