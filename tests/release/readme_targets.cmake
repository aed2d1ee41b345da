# SPDX-License-Identifier: MIT
# Fails when README.md's lists of what saytally runs on and is released as
# are not those of cmake/targets.txt: the paragraph after the example, the
# tarballs' CPUs, the .debs' architectures and the Windows ZIPs.
#   cmake -DSOURCE_DIR=<source dir> [-DTARGETS=<table>] -P readme_targets.cmake
# README names a Linux target linux-<cpu> by `<cpu>`, a Windows one by its
# name, in backticks, and puts nothing else in backticks in those places:
# the table's own words, so there is no mapping of names to keep.

if(NOT TARGETS)
  set(TARGETS "${SOURCE_DIR}/cmake/targets.txt")
endif()

set(cpus)
set(debs)
set(zips)
file(STRINGS "${TARGETS}" rows REGEX "^[^# \t]")
foreach(row IN LISTS rows)
  if(NOT row MATCHES "^([^ \t]+)[ \t]+[^ \t]+[ \t]+([^ \t]+)[ \t]+([^ \t]+)[ \t]")
    message(FATAL_ERROR "${TARGETS}: '${row}' has no name, preset, deb and archive fields")
  endif()
  set(name "${CMAKE_MATCH_1}")
  set(deb "${CMAKE_MATCH_2}")
  set(archive "${CMAKE_MATCH_3}")
  if(archive STREQUAL "tar.gz" AND name MATCHES "^linux-(.+)$")
    list(APPEND cpus "${CMAKE_MATCH_1}")
  elseif(archive STREQUAL "zip")
    list(APPEND zips "${name}")
  else()
    message(FATAL_ERROR "${TARGETS}: README has no list for ${name} (${archive}); "
                        "only linux-<cpu> tarballs and ZIPs are listed there")
  endif()
  if(NOT deb STREQUAL "-")
    list(APPEND debs "${deb}")
  endif()
endforeach()
if(NOT cpus OR NOT zips)
  message(FATAL_ERROR "${TARGETS} lists no Linux or no Windows target")
endif()

file(READ "${SOURCE_DIR}/README.md" readme)
string(REPLACE "\r" "" readme "${readme}")
# A semicolon would split the text as a CMake list; it ends a clause as a
# full stop does.
string(REPLACE ";" "." readme "${readme}")

set(problems)
# compare(<where> <text> <expected>...): the words in backticks of the text
# against the expected ones, both ways.
function(compare where text)
  string(REGEX MATCHALL "`[^`]*`" found "${text}")
  string(REPLACE "`" "" found "${found}")
  set(missing "${ARGN}")
  if(found)
    list(REMOVE_ITEM missing ${found})
  endif()
  set(extra ${found})
  list(REMOVE_ITEM extra ${ARGN})
  set(out "${problems}")
  if(missing)
    list(JOIN missing ", " missing)
    list(APPEND out "${where} lacks: ${missing}")
  endif()
  if(extra)
    list(JOIN extra ", " extra)
    list(APPEND out "${where} names what cmake/targets.txt has not: ${extra}")
  endif()
  set(problems "${out}" PARENT_SCOPE)
endfunction()

# sentence(<out> <start>): from where the text <start> begins to the end of
# its sentence or clause (a full stop or semicolon before a blank), empty
# when README has no such text.
function(sentence out start)
  string(FIND "${readme}" "${start}" at)
  if(at EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(LENGTH "${start}" skip)
  math(EXPR at "${at} + ${skip}")
  string(SUBSTRING "${readme}" ${at} -1 rest)
  string(REGEX MATCH "^([^.]|\\.[^ \n])*" found "${rest}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The paragraph after the example: the first one after the first code
# block's closing fence.
string(FIND "\n${readme}" "\n```" open)
if(NOT open EQUAL -1)
  string(SUBSTRING "${readme}" ${open} -1 after)
  string(REGEX REPLACE "^```[^\n]*\n" "" after "${after}")
  string(FIND "\n${after}" "\n```" close)
endif()
if(open EQUAL -1 OR close EQUAL -1)
  message(FATAL_ERROR "README.md: no example in a code block")
endif()
string(SUBSTRING "${after}" ${close} -1 after)
string(REGEX MATCH "^```[^\n]*\n\n*([^\n]+(\n[^\n]+)*)" paragraph "${after}")
set(paragraph "${CMAKE_MATCH_1}")
compare("README's paragraph after the example" "${paragraph}" ${cpus} ${zips})

# compare_list(<what> <start> <expected>...): the sentence that begins with
# <start>, README's list of <what>, against the expected words.
function(compare_list what start)
  sentence(text "${start}")
  if(NOT text)
    list(APPEND problems "README lacks its list of ${what}, '${start} ...'")
  else()
    compare("README's list of ${what}" "${text}" ${ARGN})
  endif()
  set(problems "${problems}" PARENT_SCOPE)
endfunction()

compare_list(tarballs "`saytally-<version>-linux-<cpu>.tar.gz`, for" ${cpus})
compare_list(.debs "`saytally_<version>-1_<arch>.deb` for" ${debs})

# The ZIPs are named in full or by their end: `-win32.zip`.
sentence(windows "**Windows:**")
string(REGEX MATCHALL "`(saytally-<version>)?-[^`]*\\.zip`" named "${windows}")
string(REGEX REPLACE "`(saytally-<version>)?-([^`]*)\\.zip`" "`\\2`" named "${named}")
if(NOT named)
  list(APPEND problems "README names no ZIP after '**Windows:**'")
else()
  compare("README's list of ZIPs" "${named}" ${zips})
endif()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "README.md is not true to ${TARGETS}:\n  ${problems}")
endif()
list(JOIN cpus " " cpus)
list(JOIN zips " " zips)
message(STATUS "README names the Linux CPUs ${cpus} and the Windows builds ${zips}")
