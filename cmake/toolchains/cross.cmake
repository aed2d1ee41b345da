# SPDX-License-Identifier: MIT
# What every cross build shares. A target's own file sets CMAKE_SYSTEM_NAME,
# CMAKE_SYSTEM_PROCESSOR and SAYTALLY_TRIPLET (the prefix of Debian's cross
# compilers), and how its programs run here: SAYTALLY_QEMU, the user-mode
# emulator, or SAYTALLY_WINEARCH; neither where they run as they are. A Linux
# target also sets SAYTALLY_STATIC, how its programs are linked statically:
# -static-pie where its C library can, else -static.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The posix thread model, so that std::thread and std::mutex work in the tests.
  set(saytally_thread_model -posix)
endif()
find_program(CMAKE_C_COMPILER NAMES ${SAYTALLY_TRIPLET}-gcc${saytally_thread_model}
             ${SAYTALLY_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${SAYTALLY_TRIPLET}-g++${saytally_thread_model}
             ${SAYTALLY_TRIPLET}-g++ REQUIRED)
unset(saytally_thread_model)

set(CMAKE_FIND_ROOT_PATH /usr/${SAYTALLY_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  find_program(CMAKE_RC_COMPILER NAMES ${SAYTALLY_TRIPLET}-windres)
  # No MinGW DLLs beside the program: the C and C++ runtimes are linked in.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  # Only the 32-bit loader runs a 32-bit prefix.
  if(SAYTALLY_WINEARCH STREQUAL "win32")
    find_program(SAYTALLY_WINE NAMES wine)
  else()
    find_program(SAYTALLY_WINE NAMES wine wine64)
  endif()
  if(SAYTALLY_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SAYTALLY_WINE})
  endif()
else()
  # Every program, the test programs too, is linked statically: a dynamic one
  # would meet at run time whichever C library of the target is installed,
  # the cross compiler's under /usr/<triplet> or a multiarch libc6:<arch>,
  # and their loader and library need not be of one version.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${SAYTALLY_STATIC}")
  if(SAYTALLY_QEMU)
    # Run as a command of its own, never through a kernel registration.
    find_program(SAYTALLY_QEMU_PROGRAM NAMES ${SAYTALLY_QEMU})
    if(SAYTALLY_QEMU_PROGRAM)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${SAYTALLY_QEMU_PROGRAM} -L /usr/${SAYTALLY_TRIPLET})
    endif()
  endif()
endif()
