# SPDX-License-Identifier: MIT
# Read by cpack once for each generator it runs.
if(CPACK_SAYTALLY_WINDOWS AND NOT CPACK_GENERATOR STREQUAL "ZIP")
  message(FATAL_ERROR "A Windows build makes the ZIP only, not ${CPACK_GENERATOR}")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # Without dpkg-shlibdeps cpack would quietly make a package that names no
  # dependencies at all.
  find_program(SAYTALLY_SHLIBDEPS dpkg-shlibdeps)
  if(NOT SAYTALLY_SHLIBDEPS)
    message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps: apt-get install dpkg-dev")
  endif()
endif()
