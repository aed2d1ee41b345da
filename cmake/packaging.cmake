# SPDX-License-Identifier: MIT
# Install layout and packages. The program finds its message file at
# <dir of exe>/../share/saytally, so bin/ and share/ stay fixed names under the
# prefix rather than GNUInstallDirs settings that could pull them apart.
# Distributions' packages are built from packaging/ with their own tools.

install(TARGETS saytally RUNTIME DESTINATION bin)
install(FILES ${SAYTALLY_MESSAGE_FILE} DESTINATION share/saytally)

set(CPACK_PACKAGE_NAME saytally)
set(CPACK_PACKAGE_VENDOR "The saytally developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the quotes in a CR LF quote file")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build/" "/build-[^/]*/")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-generator.cmake)

# A statically linked program carries the notices of the libraries in it.
set(notice_libraries)
if(WIN32)
  set(notice_libraries libmingwex.a libmingw32.a libwinpthread.a libgcc.a libgcc_eh.a libstdc++.a)
elseif(SAYTALLY_STATIC_LINK)
  set(notice_libraries libc.a:LGPL-2.1 libgcc.a libgcc_eh.a libstdc++.a)
endif()
if(notice_libraries)
  include(${CMAKE_CURRENT_LIST_DIR}/third_party_notices.cmake)
  if(WIN32)
    set(notices ${PROJECT_BINARY_DIR}/windows/THIRD-PARTY-NOTICES.txt)
  else()
    set(notices ${PROJECT_BINARY_DIR}/notices/THIRD-PARTY-NOTICES)
  endif()
  saytally_third_party_notices(${notices} ${notice_libraries})
endif()

if(WIN32)
  # A ZIP that unpacks into one folder: the program and its message file,
  # the sample files, and the licence, the notices and a short README with
  # Windows line ends.
  # The README names the folder that the ZIP unpacks to: set before it.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_PACKAGE_FILE_NAME saytally-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
  set(windows ${PROJECT_BINARY_DIR}/windows)
  configure_file(LICENSE ${windows}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(cmake/windows/README.txt.in ${windows}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${windows}/LICENSE.txt ${windows}/README.txt ${windows}/THIRD-PARTY-NOTICES.txt
          DESTINATION .)
  # Test data of set line ends, for the README's example: copied as they are.
  install(FILES examples/quotes.qtx examples/bare-lf.qtx examples/end-marker.qtx
          DESTINATION examples)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_SAYTALLY_WINDOWS ON)
  include(CPack)
  return()
endif()

set(doc share/doc/saytally)
install(FILES ${PROJECT_BINARY_DIR}/share/man/man1/saytally.1 DESTINATION share/man/man1)
install(FILES README.md NEWS.md LICENSE DESTINATION ${doc})
if(notice_libraries)
  # Only the release build is linked statically.
  install(FILES ${notices} DESTINATION ${doc}
          CONFIGURATIONS Release)
endif()
install(FILES examples/quotes.qtx examples/bare-lf.qtx examples/end-marker.qtx
        DESTINATION ${doc}/examples)

# The install tree as a tarball, to unpack anywhere.
set(CPACK_GENERATOR TGZ)
include(CPack)
