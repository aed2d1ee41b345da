# SPDX-License-Identifier: MIT
# Fails when a report of a sample file that README.md or the manual page shows
# ("<name>.qtx has <n> quotes.") is not what examples/counts.txt says of that
# sample, or, where PROGRAM is given, not what the program writes for it, byte
# for byte. Each of the two must show one at least, so that rewording them
# cannot leave this checking nothing.
#   cmake -DSOURCE_DIR=<source dir> [-DPROGRAM=<saytally> [-DLAUNCHER=<command>]]
#         -P samples.cmake
# A report is checked against the sample of its name's last part; one whose
# name names no sample (another file, /dev/stdin) is left alone. The program
# is run on a name that is there from the source folder or from examples/, as
# the docs' own commands run it; another one (an installed path) is checked
# against the table alone.

# The table, as every other reader of it reads it.
execute_process(COMMAND bash -c ". \"$1\" && sample_counts" _ "${SOURCE_DIR}/scripts/common.sh"
                OUTPUT_VARIABLE rows ERROR_VARIABLE error RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "examples/counts.txt: ${error}")
endif()
string(REGEX MATCHALL "[^\n]+" rows "${rows}")
foreach(row IN LISTS rows)
  string(REGEX REPLACE " .*" "" sample "${row}")
  string(REGEX REPLACE ".* " "" count "${row}")
  set("count_of_${sample}" "${count}")
endforeach()

separate_arguments(launcher UNIX_COMMAND "${LAUNCHER}")

set(problems)
set(checked 0)
foreach(doc README.md man/saytally.1.in)
  file(READ "${SOURCE_DIR}/${doc}" text)
  # The manual page's words without roff's escapes: bare\-lf.qtx, \fBx\fP.
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\\-" "-" text "${text}")
  string(REGEX REPLACE "\\\\f[BIRP]" "" text "${text}")
  string(REGEX MATCHALL "[^ \t\n`'\"(]+\\.qtx has [0-9]+ quotes\\." reports "${text}")
  set(found 0)
  foreach(report IN LISTS reports)
    string(REGEX REPLACE " has [0-9]+ quotes\\.$" "" name "${report}")
    string(REGEX REPLACE "^.* has ([0-9]+) quotes\\.$" "\\1" shown "${report}")
    string(REGEX REPLACE "^.*[/\\\\]" "" sample "${name}")
    if(NOT DEFINED "count_of_${sample}")
      continue()
    endif()
    math(EXPR found "${found} + 1")
    set(counted "${count_of_${sample}}")
    if(NOT shown STREQUAL counted)
      list(APPEND problems "${doc}: '${report}', but examples/counts.txt gives ${sample} ${counted}")
    endif()
    if(NOT PROGRAM)
      continue()
    endif()
    set(where)
    if(EXISTS "${SOURCE_DIR}/${name}")
      set(where "${SOURCE_DIR}")
    elseif(EXISTS "${SOURCE_DIR}/examples/${name}")
      set(where "${SOURCE_DIR}/examples")
    endif()
    if(NOT where)
      continue()
    endif()
    # Through a file: execute_process turns CR LF into LF in a variable.
    set(out_file "${CMAKE_CURRENT_BINARY_DIR}/sample_report.out")
    execute_process(COMMAND ${launcher} "${PROGRAM}" "${name}" WORKING_DIRECTORY "${where}"
                    OUTPUT_FILE "${out_file}" ERROR_VARIABLE err RESULT_VARIABLE status)
    file(READ "${out_file}" out HEX)
    file(REMOVE "${out_file}")
    string(HEX "\r\n${name} has ${shown} quotes.\r\n" wanted)
    if(NOT status STREQUAL "0" OR NOT err STREQUAL "" OR NOT out STREQUAL wanted)
      set(problem "${doc}: '${report}', but saytally ${name} in ${where} writes the bytes ")
      string(APPEND problem "${out} (not ${wanted}) and '${err}', status ${status}")
      list(APPEND problems "${problem}")
    endif()
  endforeach()
  if(found EQUAL 0)
    list(APPEND problems "${doc} shows no report of a sample file ('<sample>.qtx has <n> quotes.')")
  endif()
  math(EXPR checked "${checked} + ${found}")
endforeach()

if(problems)
  list(JOIN problems "\n  " problems)
  message(FATAL_ERROR "The docs' sample reports are not true:\n  ${problems}")
endif()
message(STATUS "${checked} sample reports in README.md and the manual page are true")
