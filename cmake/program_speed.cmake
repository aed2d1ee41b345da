# SPDX-License-Identifier: MIT
# How the program is linked for speed. A run is short and mostly start-up or
# one tight loop, so in a release build on Linux with GCC:
# - link-time optimisation lets the counting loop inline read_piece, which
#   sits in another file. The library's objects stay fat, so the tests and
#   anything else that links it without LTO still get ordinary code;
# - a static link spares the dynamic loader's work at every start.
# Sanitizer runtimes cannot be linked statically, so builds with -fsanitize
# in CMAKE_CXX_FLAGS go without; SAYTALLY_FAST_LINK=OFF turns both off too.
option(SAYTALLY_FAST_LINK "Release: link the program with LTO and statically (GCC on Linux)" ON)

if(SAYTALLY_FAST_LINK AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(release $<CONFIG:Release>)
  target_compile_options(saytally_core PRIVATE $<${release}:-flto=auto -ffat-lto-objects>)
  target_compile_options(saytally PRIVATE $<${release}:-flto=auto>)
  target_link_options(saytally PRIVATE $<${release}:-flto=auto -static>)
endif()
