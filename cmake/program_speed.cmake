# SPDX-License-Identifier: MIT
# How the program is linked for speed. A run is short and mostly start-up or
# one tight loop, so in a release build on Linux with GCC:
# - link-time optimisation lets the counting loop inline read_piece, which
#   sits in another file. The library's objects stay fat, so the tests and
#   anything else that links it without LTO still get ordinary code;
# - a static link spares the dynamic loader's work at every start. It is a
#   static PIE where the target's C library can make one, so that the
#   program is still loaded at a random address.
# Other build types (a distribution's, with its own flags) link as those
# flags say.
# Sanitizer runtimes cannot be linked statically, so builds with -fsanitize
# in CMAKE_CXX_FLAGS go without; SAYTALLY_FAST_LINK=OFF turns both off too.
option(SAYTALLY_FAST_LINK "Release: link the program with LTO and statically (GCC on Linux)" ON)

if(SAYTALLY_FAST_LINK AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
   AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  # A cross toolchain says how its target links statically; here, whether
  # the C library can make a static PIE tells.
  set(static_link ${SAYTALLY_STATIC})
  if(NOT static_link)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS -fPIE)
    set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
    check_cxx_source_compiles("int main() { return 0; }" SAYTALLY_HAS_STATIC_PIE)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    set(static_link -static)
    if(SAYTALLY_HAS_STATIC_PIE)
      set(static_link -static-pie)
    endif()
  endif()
  if(static_link STREQUAL "-static-pie")
    set_target_properties(saytally saytally_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(multi_config OR CMAKE_BUILD_TYPE STREQUAL "Release")
    # Read by the packaging: the notices of what the static link takes in.
    set(SAYTALLY_STATIC_LINK ${static_link})
  endif()
  set(release $<CONFIG:Release>)
  target_compile_options(saytally_core PRIVATE $<${release}:-flto=auto -ffat-lto-objects>)
  target_compile_options(saytally PRIVATE $<${release}:-flto=auto>)
  target_link_options(saytally PRIVATE $<${release}:-flto=auto ${static_link}>)
endif()
