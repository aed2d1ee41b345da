# SPDX-License-Identifier: MIT
# THIRD-PARTY-NOTICES for a program linked statically, made from its link
# map right after the link: the libraries named are exactly those that the
# linker took code or data from (the C library on Linux, MinGW's runtime on
# Windows, the compiler's runtime), whose licences ask for their notices to
# go with the program, and for a library under the LGPL (glibc), where its
# source is and the right to relink.
# Each library is named with the Debian package that provided it, the
# source packages and versions to fetch its source from, and that package's
# copyright file, the licence statement of exactly that build. Debian's
# copyright files name the common licences (such as the LGPL) only by their
# path under /usr/share/common-licenses; a library built from a source
# package of common_licences gets those texts too, from there.
#
# cmake -DNOTICES=<output file> -DMAP=<link map> -DBUILD_DIR=<build tree>
#       -DCOMPILER=<C++ compiler> "-DCOMPILER_NAME=<its id and version>"
#       -DVERSION=<saytally's version> -DWINDOWS=<bool> -DDPKG_QUERY=<dpkg-query>
#       -P third_party_notices.cmake
cmake_minimum_required(VERSION 3.25)

set(common_licences glibc:LGPL-2.1)

# --- What the program holds, as the link map says.
# Of the map's memory map, the input sections: " <section> <address> <size>
# <file>", a long section name on a line of its own before the rest. The
# discarded sections before it have the same form. A line that could upset
# a CMake list (a [ or ;) is no input section of a file.
file(STRINGS "${MAP}" lines
     REGEX "^Linker script and memory map$|^ [^ ;[]*( +0x[0-9a-f]+ +0x[0-9a-f]+ [^;[]+)?$")
set(in_memory_map FALSE)
set(section)
set(held)
set(imports)
set(start_files)
foreach(line IN LISTS lines)
  if(line STREQUAL "Linker script and memory map")
    set(in_memory_map TRUE)
    continue()
  endif()
  if(NOT in_memory_map)
    continue()
  endif()
  if(NOT line MATCHES "^ ([^ ]*) +0x[0-9a-f]+ +0x([0-9a-f]+) (.+)$")
    string(STRIP "${line}" section)
    continue()
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL "")
    set(section "${CMAKE_MATCH_1}")
  endif()
  set(size "${CMAKE_MATCH_2}")
  string(STRIP "${CMAKE_MATCH_3}" input)
  # saytally's own objects and archive, and what link-time optimisation
  # made of them.
  if(NOT IS_ABSOLUTE "${input}" OR input MATCHES "\\.ltrans[0-9]*\\.ltrans\\.o$")
    continue()
  endif()
  cmake_path(IS_PREFIX BUILD_DIR "${input}" NORMALIZE own)
  if(own OR size MATCHES "^0+$")
    continue()
  endif()
  if(input MATCHES "^(.+\\.a)\\((.+)\\)$")
    # A member of an import library (.idata) only names a DLL's function
    # for the loader; the DLL is Windows' own and not in the program.
    if(section MATCHES "^\\.idata\\$")
      list(APPEND imports "${input}")
    else()
      list(APPEND held "${input}")
    endif()
  else()
    list(APPEND start_files "${input}")
  endif()
endforeach()
if(NOT in_memory_map)
  message(FATAL_ERROR "Cannot write the notices of the static link: ${MAP} is no link map")
endif()
list(REMOVE_DUPLICATES held)
list(REMOVE_DUPLICATES start_files)
set(libraries)
foreach(member IN LISTS held)
  if(NOT member IN_LIST imports)
    string(REGEX REPLACE "\\([^(]*\\)$" "" library "${member}")
    list(APPEND libraries "${library}")
  endif()
endforeach()
list(REMOVE_DUPLICATES libraries)

# dpkg_owner(<variable> <file>): the Debian package that installed the file.
function(dpkg_owner variable file)
  file(REAL_PATH "${file}" file)
  execute_process(COMMAND ${DPKG_QUERY} -S "${file}"
                  OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT owner MATCHES "^([^:, ]+(:[a-z0-9]+)?): ")
    message(FATAL_ERROR "Cannot write the notices of the static link: no Debian package owns "
                        "${file}")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# The target as its compiler names it (x86_64-linux-gnu,
# mips64el-linux-gnuabi64): CMAKE_SYSTEM_PROCESSOR is uname -m's word,
# which leaves out what tells some CPUs apart (mips64 for mips64el).
execute_process(COMMAND ${COMPILER} -dumpmachine OUTPUT_VARIABLE triplet
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
if(failed OR triplet STREQUAL "")
  message(FATAL_ERROR "Cannot write the notices of the static link: ${COMPILER} "
                      "-dumpmachine names no target")
endif()
# The compiler as exactly as its package names it: the version it gives of
# itself may be its series alone (Debian's MinGW GCC 12.2 says 12.0.0).
file(REAL_PATH "${COMPILER}" compiler)
execute_process(COMMAND ${DPKG_QUERY} -S "${compiler}"
                OUTPUT_VARIABLE owner RESULT_VARIABLE failed ERROR_QUIET)
set(built_by "${COMPILER_NAME}")
if(NOT failed AND owner MATCHES "^([^:, ]+(:[a-z0-9]+)?): ")
  execute_process(COMMAND ${DPKG_QUERY} -W "-f=\${Package} \${Version}" ${CMAKE_MATCH_1}
                  OUTPUT_VARIABLE compiler_package OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(built_by "the compiler of the Debian package\n${compiler_package}")
endif()
# The licence's own file, beside the notices in every layout.
set(licence_file LICENSE)
if(WINDOWS)
  set(licence_file LICENSE.txt)
endif()
set(head "Third-party notices for saytally ${VERSION}
====================================================================

saytally itself is under the MIT licence (see ${licence_file}). Its program
file is linked statically: besides saytally's own code it holds the parts
that it uses of the libraries below, whose licences follow in full. It
was built by ${built_by} for ${triplet}.
")

# One entry a library, in the order of their names.
set(entries)
foreach(file IN LISTS libraries)
  get_filename_component(library "${file}" NAME)
  list(APPEND entries "${library}|${file}")
endforeach()
list(SORT entries)
set(text)
set(lesser)
set(seen)
set(details)
set(packages)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "\\|.*" "" library "${entry}")
  string(REGEX REPLACE "^[^|]*\\|" "" file "${entry}")
  dpkg_owner(package "${file}")
  list(APPEND packages ${package})
  execute_process(COMMAND ${DPKG_QUERY} -W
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
  set(source_names)
  foreach(item IN LISTS sources)
    string(REPLACE " " ";" item "${item}")
    list(GET item 0 source_name)
    list(GET item 1 source_version)
    list(APPEND source_names ${source_name})
    string(APPEND where "  ${source_name} ${source_version}: apt-get source ${source_name}=${source_version}
    (Debian's snapshot archive keeps every version of it)
")
  endforeach()

  set(what)
  if(library STREQUAL "libc.a")
    execute_process(COMMAND ${COMPILER} -E -dM -x c++ -include features.h /dev/null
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
  foreach(pair IN LISTS common_licences)
    string(REPLACE ":" ";" pair "${pair}")
    list(GET pair 0 source_name)
    list(GET pair 1 common)
    if(NOT source_name IN_LIST source_names)
      continue()
    endif()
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
# The start-up files (crt1.o, crtbegin.o) come with the C library and the
# compiler's runtime, and go under their notices: one of another package
# would go without any.
foreach(file IN LISTS start_files)
  dpkg_owner(package "${file}")
  if(NOT package IN_LIST packages)
    message(FATAL_ERROR "Cannot write the notices of the static link: ${file}, of the Debian "
                        "package ${package}, is in the program, but no library of that package")
  endif()
endforeach()
if(lesser)
  # Only glibc, on Linux, is under the LGPL; nothing of MinGW's is.
  list(JOIN lesser ", " lesser)
  string(APPEND head "
The GNU Lesser General Public License, the licence of ${lesser} below,
gives the right to relink the program with a changed copy of the library:
saytally's complete source is saytally-${VERSION}.tar.gz, released with
this file; build it as its README says, with the changed library installed
in place of the one named here.
")
endif()
set(text "${head}${text}${details}")
if(WINDOWS)
  # A text for Windows' own tools: CR LF line ends.
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
endif()
file(WRITE "${NOTICES}" "${text}")
