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

# A statically linked program carries the notices of the libraries in it,
# made after each link from its map, so that they name exactly what the
# linker took in.
set(SAYTALLY_NOTICES)
if(WIN32 OR SAYTALLY_STATIC_LINK)
  find_program(SAYTALLY_DPKG_QUERY dpkg-query)
  if(NOT SAYTALLY_DPKG_QUERY)
    message(FATAL_ERROR "Cannot write the notices of the static link: no dpkg-query")
  endif()
  set(SAYTALLY_NOTICES ${PROJECT_BINARY_DIR}/notices/THIRD-PARTY-NOTICES)
  if(WIN32)
    string(APPEND SAYTALLY_NOTICES .txt)
  endif()
  # tests/packaging/test.sh reads it there too.
  set(SAYTALLY_LINK_MAP ${PROJECT_BINARY_DIR}/notices/saytally.map)
  set(script ${CMAKE_CURRENT_LIST_DIR}/third_party_notices.cmake)
  # The linker writes the map but makes no directory for it.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/notices)
  target_link_options(saytally PRIVATE "LINKER:-Map=${SAYTALLY_LINK_MAP}")
  set_property(TARGET saytally APPEND PROPERTY LINK_DEPENDS ${script})
  add_custom_command(TARGET saytally POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNOTICES=${SAYTALLY_NOTICES} -DMAP=${SAYTALLY_LINK_MAP}
            -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCOMPILER=${CMAKE_CXX_COMPILER}
            "-DCOMPILER_NAME=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}"
            -DVERSION=${PROJECT_VERSION} -DWINDOWS=${WIN32} -DDPKG_QUERY=${SAYTALLY_DPKG_QUERY}
            -P ${script}
    COMMENT "Writing the notices of the libraries in the program"
    VERBATIM)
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
  install(FILES ${windows}/LICENSE.txt ${windows}/README.txt ${SAYTALLY_NOTICES} DESTINATION .)
  install(FILES ${examples} DESTINATION examples)
  return()
endif()

set(doc share/doc/saytally)
install(FILES ${PROJECT_BINARY_DIR}/share/man/man1/saytally.1 DESTINATION share/man/man1)
install(FILES README.md NEWS.md LICENSE DESTINATION ${doc})
if(SAYTALLY_NOTICES)
  # Only the release build is linked statically.
  install(FILES ${SAYTALLY_NOTICES} DESTINATION ${doc} CONFIGURATIONS Release)
endif()
install(FILES ${examples} DESTINATION ${doc}/examples)
