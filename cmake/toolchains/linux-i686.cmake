# SPDX-License-Identifier: MIT
# 32-bit x86 Linux. Its programs run here as they are, on the 64-bit kernel,
# with real signals and a real /proc. Linked statically, the test programs
# need no 32-bit C or C++ library installed (the program itself is static in
# a release build anyway).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SAYTALLY_TRIPLET i686-linux-gnu)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
