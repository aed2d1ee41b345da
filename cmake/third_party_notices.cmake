# SPDX-License-Identifier: MIT
# THIRD-PARTY-NOTICES for a program linked statically: it carries parts of
# the C library and of the compiler's runtime, whose licences ask for their
# notices to go with it, and for the C library (LGPL) where its source is.
# Each library is named with the Debian package that provided it, the
# source package and version to fetch its source from, and that package's
# copyright file, the licence statement of exactly that build.
#
# saytally_third_party_notices(<output file> <library file name>...)
function(saytally_third_party_notices output)
  find_program(SAYTALLY_DPKG_QUERY dpkg-query)
  set(text "Third-party notices for saytally ${PROJECT_VERSION}
====================================================================

saytally itself is under the MIT licence (see LICENSE). Its program file is
linked statically: besides saytally's own code it holds parts of the
libraries below, as built by ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} for ${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR}.
The licence of each follows in full.

Where a library's licence (such as the GNU Lesser General Public License of
the C library) gives the right to relink the program with a changed copy of
the library: saytally's complete source is saytally-${PROJECT_VERSION}.tar.gz,
released with this file; build it as its README says, with the changed
library installed in place of the one named here.
")
  set(seen)
  set(details)
  foreach(library IN LISTS ARGN)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
      continue()
    endif()
    file(REAL_PATH "${file}" file)
    set(package)
    if(SAYTALLY_DPKG_QUERY)
      execute_process(COMMAND ${SAYTALLY_DPKG_QUERY} -S "${file}"
                      OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
      if(NOT failed AND owner MATCHES "^([^:, ]+(:[a-z0-9]+)?): ")
        set(package ${CMAKE_MATCH_1})
      endif()
    endif()
    if(NOT package)
      message(FATAL_ERROR "Cannot write the notices for ${library} of the static link: no Debian "
                          "package owns ${file}")
    endif()
    execute_process(COMMAND ${SAYTALLY_DPKG_QUERY} -W
                            "-f=\${Package} \${Version}|\${source:Package} \${source:Version}" ${package}
                    OUTPUT_VARIABLE versions OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "|" ";" versions "${versions}")
    list(GET versions 0 binary)
    list(GET versions 1 source)
    string(REGEX REPLACE ":.*" "" name "${package}")
    file(REAL_PATH "/usr/share/doc/${name}/copyright" copyright)
    string(APPEND text "
${library}: from the Debian package ${binary}, made from the Debian source
package ${source} (apt-get source ${source}, or
https://snapshot.debian.org/package/${source}/ by name and version).
Licence: ${copyright}, below.
")
    if(NOT copyright IN_LIST seen)
      list(APPEND seen "${copyright}")
      file(READ "${copyright}" licence)
      string(APPEND details "

--------------------------------------------------------------------
${copyright}
--------------------------------------------------------------------

${licence}")
    endif()
  endforeach()
  set(text "${text}${details}")
  if(WIN32)
    # A text for Windows' own tools: CR LF line ends.
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE "${output}" "${text}")
endfunction()
