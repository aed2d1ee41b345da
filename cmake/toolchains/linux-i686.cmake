# SPDX-License-Identifier: MIT
# 32-bit x86 Linux. Its programs run here as they are, on the 64-bit kernel,
# with real signals and a real /proc; linked statically, they need no 32-bit
# library installed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SAYTALLY_STATIC -static-pie)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
