# SPDX-License-Identifier: MIT
# 64-bit RISC-V Linux (RV64GC, double-float ABI); the tests run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
# Debian's C library for riscv64 has no start file for a static PIE (rcrt1.o).
set(SAYTALLY_STATIC -static)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
