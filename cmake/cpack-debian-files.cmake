# SPDX-License-Identifier: MIT
# Runs on cpack's staging tree before the .deb is made, to give it Debian's
# shape: the manual page and every document over 4 KiB compressed, the
# licence as the copyright file, the package's own changelog, and the
# lintian tags that do not apply to it. The plain
# install tree keeps its files as they are.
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

function(gzip_in_place file)
  gzip_to("${file}" "${file}.gz")
  file(REMOVE "${file}")
endfunction()

gzip_in_place("${root}/share/man/man1/saytally.1")

file(REMOVE "${doc}/LICENSE")
file(GLOB docs LIST_DIRECTORIES false "${doc}/*")
foreach(file IN LISTS docs)
  file(SIZE "${file}" size)
  if(size GREATER 4096)
    gzip_in_place("${file}")
  endif()
endforeach()

gzip_to("${CPACK_SAYTALLY_CHANGELOG}" "${doc}/changelog.Debian.gz")
file(COPY_FILE "${CPACK_SAYTALLY_COPYRIGHT}" "${doc}/copyright")
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_SAYTALLY_DEBIAN_DIR}/lintian-overrides" "${root}/share/lintian/overrides/saytally")
