# SPDX-License-Identifier: MIT
# 32-bit ARM Linux, hard-float ABI; the tests run under qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(SAYTALLY_TRIPLET arm-linux-gnueabihf)
set(SAYTALLY_QEMU qemu-arm-static)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
