# SPDX-License-Identifier: MIT
# Fails when a package's own record of the version is not the project's.
#   cmake -DSOURCE_DIR=<source dir> -DVERSION=<version> -DPACKAGE=<debian | rpm> -P versions.cmake
# debian: the newest entry of the Debian changelog, as scripts/common.sh
# reads it for CI and dist.sh, with dpkg-parsechangelog (in dpkg-dev). Where
# that is missing, as on an RPM builder, which needs no Debian tool, it says
# "Skipped:" and why, and the test skips: CI and the Debian build, which
# have it, read the changelog.
# rpm: the RPM build recipe's Version, with its newest %changelog entry.
include(${CMAKE_CURRENT_LIST_DIR}/expect_version.cmake)

if(PACKAGE STREQUAL "debian")
  find_program(DPKG_PARSECHANGELOG dpkg-parsechangelog)
  if(NOT DPKG_PARSECHANGELOG)
    message(STATUS "Skipped: no dpkg-parsechangelog (dpkg-dev) here to read "
                   "packaging/debian/changelog with; CI and the Debian build read it")
    return()
  endif()
  execute_process(COMMAND bash -c ". \"$1\" && debian_changelog Source && debian_changelog Version"
                          _ "${SOURCE_DIR}/scripts/common.sh"
                  OUTPUT_VARIABLE newest OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed OR NOT newest MATCHES "^([^\n]*)\n([^\n]*)$")
    message(FATAL_ERROR "packaging/debian/changelog: no newest entry read by dpkg-parsechangelog: "
                        "${error}")
  endif()
  set(version "${CMAKE_MATCH_2}")
  if(NOT CMAKE_MATCH_1 STREQUAL "saytally")
    message(FATAL_ERROR "packaging/debian/changelog's newest entry is for ${CMAKE_MATCH_1}, not saytally")
  endif()
  expect_version("packaging/debian/changelog's newest entry" "${version}" "^([^-]+)-[0-9]+$"
                 "<version>-<revision>")
elseif(PACKAGE STREQUAL "rpm")
  set(recipe_file "${SOURCE_DIR}/packaging/rpm/saytally.spec")
  file(STRINGS "${recipe_file}" version REGEX "^Version:")
  expect_version("packaging/rpm/saytally.spec's Version" "${version}" "^Version:[ \t]+([^ \t]+)$"
                 "Version: <version>")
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
  expect_version("packaging/rpm/saytally.spec's newest %changelog entry" "${newest}"
                 "^\\* .* - ([^ -]+)-[0-9]+$" "* <date> <name> <address> - <version>-<release>")
else()
  message(FATAL_ERROR "PACKAGE is debian or rpm, not '${PACKAGE}'")
endif()
