#!/usr/bin/env bash
# Packaging: the install tree, the .tar.gz and the .deb, each installed into a
# temporary root and run there; the manual page and the .deb linted.
set -euo pipefail

missing=()
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
command -v file >/dev/null || missing+=(file)
command -v lintian >/dev/null || missing+=(lintian)
command -v mandoc >/dev/null || missing+=(mandoc)
command -v groff >/dev/null || missing+=(groff-base)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

cmake --workflow --preset release
# Strict: a missing tool fails here instead of skipping the test.
SAYTALLY_PACKAGING_STRICT=1 ctest --preset release -L packaging

# The packages as the README makes them.
(cd build/release && cpack -G DEB && cpack -G TGZ)
lintian --fail-on error build/release/saytally_*.deb
