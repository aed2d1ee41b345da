# SPDX-License-Identifier: MIT
# Install layout. The program finds its message file at
# <dir of exe>/../share/saytally, so bin/ and share/ stay fixed names under the
# prefix rather than GNUInstallDirs settings that could pull them apart. The
# release archives are made of this tree by scripts/dist.sh; distributions'
# packages are built from packaging/ with their own tools.

install(TARGETS saytally RUNTIME DESTINATION bin)
install(FILES ${SAYTALLY_MESSAGE_FILE} DESTINATION share/saytally)
# The sample files: those of the table of their counts, which the tests read.
set(sample_table ${PROJECT_SOURCE_DIR}/examples/counts.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sample_table})
file(STRINGS ${sample_table} examples REGEX "^[^# \t]")
list(TRANSFORM examples REPLACE "[ \t].*$" "")
list(TRANSFORM examples PREPEND examples/)

# A statically linked program carries the notices of the libraries in it.
set(notice_libraries)
if(WIN32)
  set(notice_libraries libmingwex.a libmingw32.a libwinpthread.a libgcc.a libgcc_eh.a libstdc++.a)
elseif(SAYTALLY_STATIC_LINK)
  set(notice_libraries libc.a:LGPL-2.1 libgcc.a libgcc_eh.a libstdc++.a)
endif()
if(notice_libraries)
  include(${CMAKE_CURRENT_LIST_DIR}/third_party_notices.cmake)
  set(notices ${PROJECT_BINARY_DIR}/notices/THIRD-PARTY-NOTICES)
  if(WIN32)
    string(APPEND notices .txt)
  endif()
  saytally_third_party_notices(${notices} ${notice_libraries})
endif()

if(WIN32)
  # A ZIP that unpacks into one folder: the program and its message file,
  # the sample files (test data of set line ends, copied as they are), and
  # the licence, the notices and a short README with Windows line ends. The
  # README names the folder.
  set(SAYTALLY_ARCHIVE saytally-${PROJECT_VERSION}-${SAYTALLY_TARGET})
  set(windows ${PROJECT_BINARY_DIR}/windows)
  configure_file(LICENSE ${windows}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(cmake/windows/README.txt.in ${windows}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${windows}/LICENSE.txt ${windows}/README.txt ${notices} DESTINATION .)
  install(FILES ${examples} DESTINATION examples)
  return()
endif()

set(doc share/doc/saytally)
install(FILES ${PROJECT_BINARY_DIR}/share/man/man1/saytally.1 DESTINATION share/man/man1)
install(FILES README.md NEWS.md LICENSE DESTINATION ${doc})
if(notice_libraries)
  # Only the release build is linked statically.
  install(FILES ${notices} DESTINATION ${doc} CONFIGURATIONS Release)
endif()
install(FILES ${examples} DESTINATION ${doc}/examples)
