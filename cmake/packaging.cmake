# SPDX-License-Identifier: MIT
# Install layout and packages. The program finds its message file at
# <dir of exe>/../share/saytally, so bin/ and share/ stay fixed names under the
# prefix rather than GNUInstallDirs settings that could pull them apart.

install(FILES man/saytally.1 DESTINATION share/man/man1)
install(FILES README.md DESTINATION share/doc/saytally)
install(FILES examples/quotes.qtx examples/bare-lf.qtx examples/end-marker.qtx
        DESTINATION share/doc/saytally/examples)

set(SAYTALLY_MAINTAINER "saytally developers <saytally@example.org>"
    CACHE STRING "Maintainer named in the Debian package, as: Name <address>")

set(CPACK_PACKAGE_NAME saytally)
set(CPACK_PACKAGE_VENDOR "saytally developers")
set(CPACK_PACKAGE_CONTACT "${SAYTALLY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "count the quotes in a CR LF quote file")
set(CPACK_PACKAGE_DESCRIPTION
    "saytally reads a quote file, plain text in which every quote is closed by
an empty line, and prints in one line how many quotes it holds. It reads
CR LF and bare LF line ends and the Ctrl-Z end-of-text marker of old
editors, counts files of any length in constant memory, and writes its
report with CR LF line ends.")
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git(/|$)" "/build/" "/build-[^/]*/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SAYTALLY_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Per-generator settings, and the Debian files that only the .deb carries.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-generator.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack-debian-files.cmake)
set(CPACK_SAYTALLY_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR}/debian)
set(CPACK_SAYTALLY_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
configure_file(${CPACK_SAYTALLY_DEBIAN_DIR}/changelog.in ${CPACK_SAYTALLY_CHANGELOG} @ONLY)

include(CPack)
