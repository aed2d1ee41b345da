# SPDX-License-Identifier: MIT
# Fails when the newest entry of NEWS.md is not for the project's version.
#   cmake -DSOURCE_DIR=<source dir> -DVERSION=<version> -P news.cmake
include(${CMAKE_CURRENT_LIST_DIR}/expect_version.cmake)

file(STRINGS "${SOURCE_DIR}/NEWS.md" headings REGEX "^## ")
if(NOT headings)
  message(FATAL_ERROR "NEWS.md has no entry (a line '## <version> (<date>)')")
endif()
list(GET headings 0 newest)
expect_version("NEWS.md's newest entry" "${newest}"
               "^## ([^ ]+) \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$" "## <version> (<yyyy-mm-dd>)")
