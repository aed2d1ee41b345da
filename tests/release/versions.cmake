# SPDX-License-Identifier: MIT
# Fails when a package's own record of the version is not the project's:
# the newest entry of the Debian changelog and the RPM build recipe's Version,
# with its newest %changelog entry.
#   cmake -DSOURCE_DIR=<source dir> -DVERSION=<version> -P versions.cmake

file(STRINGS "${SOURCE_DIR}/packaging/debian/changelog" top LIMIT_COUNT 1)
if(NOT top MATCHES "^saytally \\(([^)-]+)-[0-9]+\\) ")
  message(FATAL_ERROR "packaging/debian/changelog: '${top}' is no entry 'saytally (<version>-<revision>) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "packaging/debian/changelog's newest entry is for ${CMAKE_MATCH_1}; the project is ${VERSION}")
endif()

set(recipe_file "${SOURCE_DIR}/packaging/rpm/saytally.spec")
file(STRINGS "${recipe_file}" version REGEX "^Version:")
if(NOT version MATCHES "^Version:[ \t]+([^ \t]+)$" OR NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "packaging/rpm/saytally.spec: '${version}'; the project is ${VERSION}")
endif()
# The entries are those after the %changelog line; a line like one above it
# is no entry.
file(READ "${recipe_file}" recipe)
string(FIND "${recipe}" "\n%changelog\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "packaging/rpm/saytally.spec has no %changelog line")
endif()
string(SUBSTRING "${recipe}" ${at} -1 entries)
string(REGEX MATCH "\n\\* [^\n]*" newest "${entries}")
string(STRIP "${newest}" newest)
if(NOT newest MATCHES " - ${VERSION}-[0-9]+$")
  message(FATAL_ERROR "packaging/rpm/saytally.spec: the newest %changelog entry '${newest}' is not for ${VERSION}")
endif()
