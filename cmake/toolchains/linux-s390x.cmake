# SPDX-License-Identifier: MIT
# 64-bit IBM Z Linux, big-endian; the tests run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
# Debian's C library for s390x has no start file for a static PIE (rcrt1.o).
set(SAYTALLY_STATIC -static)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
