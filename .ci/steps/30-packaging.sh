#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packaging: the install tree, the .tar.gz and the .deb, each installed into a
# temporary root and run there; the manual page and the .deb linted.
set -euo pipefail

. .ci/lib.sh
need dpkg-dev command -v dpkg-shlibdeps
need file command -v file
need lintian command -v lintian
need mandoc command -v mandoc
need groff-base command -v groff
install_missing

cmake --workflow --preset release
# Strict: a missing tool fails here instead of skipping the test.
SAYTALLY_PACKAGING_STRICT=1 ctest --preset release -L packaging

# The packages as the README makes them.
(cd build/release && cpack -G DEB && cpack -G TGZ)
lintian --fail-on error build/release/saytally_*.deb
