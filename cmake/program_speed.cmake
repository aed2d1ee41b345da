# SPDX-License-Identifier: MIT
# How the program is linked for speed. A run is short and mostly start-up or
# one tight loop, so in a release build on Linux with GCC:
# - link-time optimisation lets the counting loop inline read_piece, which
#   sits in another file. The library's objects stay fat, so the tests and
#   anything else that links it without LTO still get ordinary code;
# - a static link spares the dynamic loader's work at every start.
# The Debian package's build (SAYTALLY_DEBIAN) keeps link-time optimisation
# but links the C library dynamically, as Debian wants, so that its security
# updates reach the program.
# Sanitizer runtimes cannot be linked statically, so builds with -fsanitize
# in CMAKE_CXX_FLAGS go without; SAYTALLY_FAST_LINK=OFF turns both off too.
option(SAYTALLY_FAST_LINK "Release: link the program with LTO and statically (GCC on Linux)" ON)

if(SAYTALLY_FAST_LINK AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  if(SAYTALLY_DEBIAN)
    set(lto 1)
    set(static 0)
  else()
    set(lto $<CONFIG:Release>)
    set(static $<CONFIG:Release>)
  endif()
  target_compile_options(saytally_core PRIVATE $<${lto}:-flto=auto -ffat-lto-objects>)
  target_compile_options(saytally PRIVATE $<${lto}:-flto=auto>)
  target_link_options(saytally PRIVATE $<${lto}:-flto=auto> $<${static}:-static>)
endif()
