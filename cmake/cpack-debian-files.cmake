# SPDX-License-Identifier: MIT
# Runs on cpack's staging tree before the package is made. A Debian package
# wants its manual page compressed and carries a copyright file and a
# changelog; the plain install tree keeps the page as it is.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(SAYTALLY_GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/saytally")

# -n keeps the file's name and time out of the header, for repeatable builds.
function(gzip_to source target)
  execute_process(COMMAND "${SAYTALLY_GZIP}" -9nc "${source}" OUTPUT_FILE "${target}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()

set(page "${root}/share/man/man1/saytally.1")
gzip_to("${page}" "${page}.gz")
file(REMOVE "${page}")

gzip_to("${CPACK_SAYTALLY_CHANGELOG}" "${doc}/changelog.gz")
file(COPY_FILE "${CPACK_SAYTALLY_DEBIAN_DIR}/copyright" "${doc}/copyright")

# A static program is a deliberate choice here (start-up time); lintian
# takes it for a mistake unless the package says so.
find_program(SAYTALLY_FILE file REQUIRED)
execute_process(COMMAND "${SAYTALLY_FILE}" -b "${root}/bin/saytally" OUTPUT_VARIABLE kind)
if(kind MATCHES "static-pie linked")
  # It looks like a shared library that needs no libc.
  set(tag shared-library-lacks-prerequisites)
elseif(kind MATCHES "statically linked")
  set(tag statically-linked-binary)
endif()
if(DEFINED tag)
  file(WRITE "${root}/share/lintian/overrides/saytally"
       "# Linked statically on purpose, for start-up speed.\n"
       "saytally: ${tag} [usr/bin/saytally]\n")
endif()
