# SPDX-License-Identifier: MIT
# The Debian package's build: the program is compiled and linked with the
# flags that dpkg-buildflags gives, with all of Debian's hardening (fortify,
# stack protector, PIE, relro, bindnow), as Debian builds its own packages.
# The tests, which are not shipped, keep the project's own flags.
find_program(SAYTALLY_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT SAYTALLY_DPKG_BUILDFLAGS)
  message(FATAL_ERROR "SAYTALLY_DEBIAN needs dpkg-buildflags: apt-get install dpkg-dev")
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "SAYTALLY_DEBIAN is for Linux builds")
endif()

foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  # Run in the source directory: the -ffile-prefix-map it gives maps that
  # directory away.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
            "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
            ${SAYTALLY_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(SAYTALLY_DEBIAN_${kind} ${flags})
endforeach()
message(STATUS "Debian build flags: ${SAYTALLY_DEBIAN_CPPFLAGS} ${SAYTALLY_DEBIAN_CXXFLAGS}; "
               "link: ${SAYTALLY_DEBIAN_LDFLAGS}")
foreach(target saytally_core saytally)
  target_compile_options(${target} PRIVATE ${SAYTALLY_DEBIAN_CPPFLAGS} ${SAYTALLY_DEBIAN_CXXFLAGS})
endforeach()
# The link sees the compile flags too, as in Debian's own builds: with
# link-time optimisation it compiles again.
target_link_options(saytally PRIVATE ${SAYTALLY_DEBIAN_CXXFLAGS} ${SAYTALLY_DEBIAN_LDFLAGS})
