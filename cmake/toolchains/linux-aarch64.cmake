# SPDX-License-Identifier: MIT
# 64-bit ARM Linux; the tests run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SAYTALLY_STATIC -static-pie)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
