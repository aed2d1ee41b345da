# SPDX-License-Identifier: MIT
# Install layout and packages. The program finds its message file at
# <dir of exe>/../share/saytally, so bin/ and share/ stay fixed names under the
# prefix rather than GNUInstallDirs settings that could pull them apart.

install(TARGETS saytally RUNTIME DESTINATION bin)
# Stripped as Debian's dh_strip strips: the compiler's comment and note
# sections go as well.
if(NOT WIN32 AND CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/saytally\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"strip failed on bin/saytally\")
      endif()
    endif()")
endif()
install(FILES ${SAYTALLY_MESSAGE_FILE} DESTINATION share/saytally)

set(SAYTALLY_MAINTAINER "saytally developers <saytally@example.org>"
    CACHE STRING "Maintainer named in the Debian package, as: Name <address>")

set(CPACK_PACKAGE_NAME saytally)
set(CPACK_PACKAGE_VENDOR "The saytally developers")
set(CPACK_PACKAGE_CONTACT "${SAYTALLY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the quotes in a CR LF quote file")
set(CPACK_PACKAGE_DESCRIPTION
    "saytally reads a quote file, plain text in which every quote is closed by
an empty line, and prints in one line how many quotes it holds. It reads
CR LF and bare LF line ends and the Ctrl-Z end-of-text marker of old
editors, counts files of any length in constant memory, and writes its
report with CR LF line ends.")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build/" "/build-[^/]*/")

if(WIN32)
  # A ZIP to unpack anywhere: the program and its message file, and the
  # licence and a short README with Windows line ends at the top.
  set(windows ${PROJECT_BINARY_DIR}/windows)
  configure_file(LICENSE ${windows}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(cmake/windows/README.txt.in ${windows}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${windows}/LICENSE.txt ${windows}/README.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SAYTALLY_WINDOWS ON)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-generator.cmake)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  include(CPack)
  return()
endif()

set(doc share/doc/saytally)
install(FILES ${PROJECT_BINARY_DIR}/share/man/man1/saytally.1 DESTINATION share/man/man1)
install(FILES README.md NEWS.md LICENSE DESTINATION ${doc})
install(FILES examples/quotes.qtx examples/bare-lf.qtx examples/end-marker.qtx
        DESTINATION ${doc}/examples)

if(NOT SAYTALLY_DEBIAN)
  # The install tree as a tarball, to unpack anywhere.
  set(CPACK_GENERATOR TGZ)
  include(CPack)
  return()
endif()

# The Debian package, in the shape of Debian's own: a Debian revision, the
# dependencies that dpkg-shlibdeps finds, the licence as a machine-readable
# copyright file, and a changelog of the package's own.
set(SAYTALLY_DEBIAN_REVISION 1)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SAYTALLY_DEBIAN_REVISION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SAYTALLY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Read by cpack: the install prefix, and the files only the .deb carries.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-generator.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-debian-files.cmake)
set(CPACK_SAYTALLY_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(debian ${PROJECT_BINARY_DIR}/debian)
set(CPACK_SAYTALLY_CHANGELOG ${debian}/changelog)
set(CPACK_SAYTALLY_COPYRIGHT ${debian}/copyright)
configure_file(cmake/debian/changelog.in ${debian}/changelog @ONLY)

# The copyright file carries LICENSE's own text.
file(READ LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" start)
if(start LESS 0)
  message(FATAL_ERROR "LICENSE does not hold the MIT licence text")
endif()
string(SUBSTRING "${licence}" ${start} -1 licence)
string(STRIP "${licence}" licence)
string(REGEX REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REGEX REPLACE "\n" "\n " SAYTALLY_LICENCE_DEP5 " ${licence}")
configure_file(cmake/debian/copyright.in ${debian}/copyright @ONLY)

include(CPack)
