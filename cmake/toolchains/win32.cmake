# SPDX-License-Identifier: MIT
# 32-bit Windows with MinGW-w64; the tests run under 32-bit Wine (wine32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(SAYTALLY_WINEARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
