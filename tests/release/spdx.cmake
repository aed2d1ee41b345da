# SPDX-License-Identifier: MIT
# Fails when a source file lacks the licence line at its top: its first line,
# or its second after a #! line.
#   cmake -DSOURCE_DIR=<source dir> -P spdx.cmake
# Only the files the project ships are checked: in a git checkout the
# tracked ones, in an unpacked source tarball those its MANIFEST lists, so
# that what a build or a package build puts beside them does not count.

set(files)
find_program(GIT git)
if(EXISTS "${SOURCE_DIR}/.git")
  if(NOT GIT)
    message(FATAL_ERROR "${SOURCE_DIR} is a git checkout, but there is no git to list its files")
  endif()
  execute_process(COMMAND "${GIT}" -c core.quotePath=off ls-files
                  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE listed RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "git ls-files failed in ${SOURCE_DIR}")
  endif()
elseif(EXISTS "${SOURCE_DIR}/MANIFEST")
  file(READ "${SOURCE_DIR}/MANIFEST" listed)
else()
  message(FATAL_ERROR "${SOURCE_DIR} is neither a git checkout nor a source tarball with a MANIFEST")
endif()
string(REGEX REPLACE "\n$" "" listed "${listed}")
string(REPLACE "\n" ";" files "${listed}")

set(source_name "(\\.(cc|h|cmake|sh|rc|rc\\.in|1|1\\.in)|\\.spec|(^|/)CMakeLists\\.txt)$")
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
