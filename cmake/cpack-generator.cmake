# SPDX-License-Identifier: MIT
# Read by cpack once for each generator it runs: each build makes only its
# own kind of archive; distributions' packages come from packaging/.
if(CPACK_SAYTALLY_WINDOWS AND NOT CPACK_GENERATOR STREQUAL "ZIP")
  message(FATAL_ERROR "A Windows build makes the ZIP only, not ${CPACK_GENERATOR}")
endif()
if(NOT CPACK_SAYTALLY_WINDOWS AND NOT CPACK_GENERATOR STREQUAL "TGZ")
  message(FATAL_ERROR "A Linux build makes the tarball only, not ${CPACK_GENERATOR}; "
                      "the Debian and RPM packages are built from packaging/")
endif()
