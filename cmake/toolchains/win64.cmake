# SPDX-License-Identifier: MIT
# 64-bit Windows with MinGW-w64; the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SAYTALLY_WINEARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
