# SPDX-License-Identifier: MIT
# THIRD-PARTY-NOTICES for a program linked statically: it carries parts of
# the C library (on Linux) or MinGW's runtime (on Windows) and of the
# compiler's runtime, whose licences ask for their notices to go with it,
# and for a library under the LGPL (glibc) where its source is and the
# right to relink.
# Each library is named with the Debian package that provided it, the
# source packages and versions to fetch its source from, and that package's
# copyright file, the licence statement of exactly that build. Debian's
# copyright files name the common licences (such as the LGPL) only by their
# path under /usr/share/common-licenses; a library given as
# <file>:<licence>... gets those texts too, from there.
#
# saytally_third_party_notices(<output file> <library file name>[:<licence>...]...)
function(saytally_third_party_notices output)
  find_program(SAYTALLY_DPKG_QUERY dpkg-query)
  if(NOT SAYTALLY_DPKG_QUERY)
    message(FATAL_ERROR "Cannot write the notices of the static link: no dpkg-query")
  endif()
  # The target as its compiler names it (x86_64-linux-gnu,
  # mips64el-linux-gnuabi64): CMAKE_SYSTEM_PROCESSOR is uname -m's word,
  # which leaves out what tells some CPUs apart (mips64 for mips64el).
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE triplet
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
  if(failed OR triplet STREQUAL "")
    message(FATAL_ERROR "Cannot write the notices of the static link: ${CMAKE_CXX_COMPILER} "
                        "-dumpmachine names no target")
  endif()
  # The compiler as exactly as its package names it: the version it gives of
  # itself may be its series alone (Debian's MinGW GCC 12.2 says 12.0.0).
  file(REAL_PATH "${CMAKE_CXX_COMPILER}" compiler)
  execute_process(COMMAND ${SAYTALLY_DPKG_QUERY} -S "${compiler}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  set(built_by "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
  if(NOT failed AND owner MATCHES "^([^:, ]+(:[a-z0-9]+)?): ")
    execute_process(COMMAND ${SAYTALLY_DPKG_QUERY} -W "-f=\${Package} \${Version}" ${CMAKE_MATCH_1}
                    OUTPUT_VARIABLE compiler_package OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(built_by "the compiler of the Debian package\n${compiler_package}")
  endif()
  # The licence's own file, beside the notices in every layout.
  set(licence_file LICENSE)
  if(WIN32)
    set(licence_file LICENSE.txt)
  endif()
  set(head "Third-party notices for saytally ${PROJECT_VERSION}
====================================================================

saytally itself is under the MIT licence (see ${licence_file}). Its program
file is linked statically: besides saytally's own code it holds the parts
that it uses of the libraries below, whose licences follow in full. It
was built by ${built_by} for ${triplet}.
")
  set(text)
  set(lesser)
  set(seen)
  set(details)
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" entry "${entry}")
    list(POP_FRONT entry library)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
      continue()
    endif()
    file(REAL_PATH "${file}" file)
    set(package)
    execute_process(COMMAND ${SAYTALLY_DPKG_QUERY} -S "${file}"
                    OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND owner MATCHES "^([^:, ]+(:[a-z0-9]+)?): ")
      set(package ${CMAKE_MATCH_1})
    endif()
    if(NOT package)
      message(FATAL_ERROR "Cannot write the notices for ${library} of the static link: no Debian "
                          "package owns ${file}")
    endif()
    execute_process(COMMAND ${SAYTALLY_DPKG_QUERY} -W
                            "-f=\${Package} \${Version}|\${source:Package} \${source:Version}|\${Built-Using}"
                            ${package}
                    OUTPUT_VARIABLE versions OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "|" ";" versions "${versions}")
    list(GET versions 0 binary)
    list(GET versions 1 source)
    list(GET versions 2 built_using)

    # The sources: the package's own source package, and those it records as
    # built into it (a cross toolchain's packages are built from glibc's
    # and GCC's sources, which their own source package does not hold).
    set(sources "${source}")
    string(REGEX MATCHALL "[a-z0-9][a-z0-9.+-]* \\(= [^)]+\\)" used "${built_using}")
    foreach(item IN LISTS used)
      string(REGEX REPLACE " \\(= (.*)\\)$" " \\1" item "${item}")
      list(APPEND sources "${item}")
    endforeach()
    set(where)
    foreach(item IN LISTS sources)
      string(REPLACE " " ";" item "${item}")
      list(GET item 0 source_name)
      list(GET item 1 source_version)
      string(APPEND where "  ${source_name} ${source_version}: apt-get source ${source_name}=${source_version}
    (Debian's snapshot archive keeps every version of it)
")
    endforeach()

    set(what)
    if(library STREQUAL "libc.a")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -E -dM -x c++ -include features.h /dev/null
                      OUTPUT_VARIABLE macros ERROR_QUIET)
      string(REGEX MATCH "#define __GLIBC__ ([0-9]+)" major "${macros}")
      set(major "${CMAKE_MATCH_1}")
      string(REGEX MATCH "#define __GLIBC_MINOR__ ([0-9]+)" minor "${macros}")
      set(minor "${CMAKE_MATCH_1}")
      if(NOT major STREQUAL "" AND NOT minor STREQUAL "")
        set(what ", the GNU C Library version ${major}.${minor}")
      endif()
    endif()

    string(REGEX REPLACE ":.*" "" name "${package}")
    file(REAL_PATH "/usr/share/doc/${name}/copyright" copyright)
    file(READ "${copyright}" licence)
    set(licence_files "${copyright}")
    foreach(common IN LISTS entry)
      if(common MATCHES "^LGPL")
        list(APPEND lesser ${library})
      endif()
      set(common_file /usr/share/common-licenses/${common})
      string(FIND "${licence}" "${common_file}" named)
      if(named EQUAL -1 OR NOT EXISTS "${common_file}")
        message(FATAL_ERROR "Cannot write the notices for ${library}: ${copyright} does not name "
                            "${common_file}, or it is missing")
      endif()
      list(APPEND licence_files "${common_file}")
    endforeach()
    list(JOIN licence_files " and " licence_names)
    string(APPEND text "
${library}: from the Debian package ${binary}${what}.
Its source, from the Debian source packages:
${where}Licence: ${licence_names}, below.
")
    foreach(licence_file IN LISTS licence_files)
      if(NOT licence_file IN_LIST seen)
        list(APPEND seen "${licence_file}")
        file(READ "${licence_file}" licence)
        string(APPEND details "

--------------------------------------------------------------------
${licence_file}
--------------------------------------------------------------------

${licence}")
      endif()
    endforeach()
  endforeach()
  if(lesser)
    # Only glibc, on Linux, is under the LGPL; nothing of MinGW's is.
    list(JOIN lesser ", " lesser)
    string(APPEND head "
The GNU Lesser General Public License, the licence of ${lesser} below,
gives the right to relink the program with a changed copy of the library:
saytally's complete source is saytally-${PROJECT_VERSION}.tar.gz, released with
this file; build it as its README says, with the changed library installed
in place of the one named here.
")
  endif()
  set(text "${head}${text}${details}")
  if(WIN32)
    # A text for Windows' own tools: CR LF line ends.
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE "${output}" "${text}")
endfunction()
