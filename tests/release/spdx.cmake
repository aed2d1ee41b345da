# SPDX-License-Identifier: MIT
# Fails when a source file lacks the licence line at its top: its first line,
# or its second after a #! line.
#   cmake -DSOURCE_DIR=<source dir> [-DBINARY_DIR=<build dir>] -P spdx.cmake
# In a git checkout the tracked files are checked; in an unpacked source
# tarball, every file outside the build trees.

set(files)
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(COMMAND "${GIT}" -c core.quotePath=off ls-files
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE listed RESULT_VARIABLE failed
                  ERROR_QUIET)
  if(NOT failed)
    string(REGEX REPLACE "\n$" "" listed "${listed}")
    string(REPLACE "\n" ";" files "${listed}")
  endif()
endif()
if(NOT files)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false "${SOURCE_DIR}/*")
  list(FILTER files EXCLUDE REGEX "^(\\.git|build|build-[^/]*)/")
  if(BINARY_DIR)
    file(RELATIVE_PATH build "${SOURCE_DIR}" "${BINARY_DIR}")
    if(NOT build MATCHES "^\\.\\./" AND NOT build STREQUAL "")
      list(FILTER files EXCLUDE REGEX "^${build}/")
    endif()
  endif()
endif()

set(source_name "(\\.(cc|h|cmake|sh|rc|rc\\.in|1|1\\.in)|(^|/)CMakeLists\\.txt)$")
set(missing)
set(checked 0)
foreach(file IN LISTS files)
  set(path "${SOURCE_DIR}/${file}")
  if(IS_DIRECTORY "${path}" OR NOT EXISTS "${path}")
    continue()
  endif()
  file(READ "${path}" top LIMIT 512)
  if(NOT file MATCHES "${source_name}" AND NOT top MATCHES "^#!")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  if(NOT top MATCHES "^(#![^\n]*\n)?[^\n]*SPDX-License-Identifier: MIT")
    list(APPEND missing "${file}")
  endif()
endforeach()

if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "No 'SPDX-License-Identifier: MIT' line at the top of:\n  ${missing}")
endif()
if(checked EQUAL 0)
  message(FATAL_ERROR "No source files found under ${SOURCE_DIR}")
endif()
message(STATUS "${checked} source files carry the licence line")
