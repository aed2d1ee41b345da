# SPDX-License-Identifier: MIT
# Fails when the newest entry of NEWS.md is not for the project's version.
#   cmake -DSOURCE_DIR=<source dir> -DVERSION=<version> -P news.cmake

file(STRINGS "${SOURCE_DIR}/NEWS.md" headings REGEX "^## ")
if(NOT headings)
  message(FATAL_ERROR "NEWS.md has no entry (a line '## <version> (<date>)')")
endif()
list(GET headings 0 newest)
if(NOT newest MATCHES "^## ([^ ]+) \\([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\\)$")
  message(FATAL_ERROR "NEWS.md: '${newest}' is not of the form '## <version> (<yyyy-mm-dd>)'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "NEWS.md's newest entry is for ${CMAKE_MATCH_1}; the project is ${VERSION}")
endif()
