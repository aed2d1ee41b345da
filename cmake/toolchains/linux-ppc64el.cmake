# SPDX-License-Identifier: MIT
# 64-bit POWER Linux, little-endian (ELF v2 ABI); the tests run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
# Debian's C library for ppc64el has no start file for a static PIE (rcrt1.o).
set(SAYTALLY_STATIC -static)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
