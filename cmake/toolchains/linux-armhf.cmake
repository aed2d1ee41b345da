# SPDX-License-Identifier: MIT
# 32-bit ARM Linux, hard-float ABI; the tests run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# Debian's C library for armhf has no start file for a static PIE (rcrt1.o).
set(SAYTALLY_STATIC -static)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
