# SPDX-License-Identifier: MIT
# What every cross build shares. A target's own file, named as its line in
# cmake/targets.txt, sets CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR, and
# for Linux SAYTALLY_STATIC, how its programs are linked statically
# (-static-pie where its C library can, else -static), or for Windows
# SAYTALLY_WINEARCH; the table gives the compilers' prefix and the emulator.
get_filename_component(SAYTALLY_TARGET ${CMAKE_PARENT_LIST_FILE} NAME_WE)
# Its fields are split at runs of blanks, as every reader of the table splits them.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../targets.txt row REGEX "^${SAYTALLY_TARGET}[ \t]")
string(REGEX REPLACE "[ \t]+" ";" row "${row}")
list(LENGTH row fields)
if(fields LESS 8)
  message(FATAL_ERROR "No line for ${SAYTALLY_TARGET} in cmake/targets.txt")
endif()
list(GET row 4 SAYTALLY_TRIPLET)
list(GET row 5 emulator)

if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  # The posix thread model, so that std::thread and std::mutex work in the tests.
  set(thread_model -posix)
endif()
find_program(CMAKE_C_COMPILER NAMES ${SAYTALLY_TRIPLET}-gcc${thread_model} ${SAYTALLY_TRIPLET}-gcc
             REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${SAYTALLY_TRIPLET}-g++${thread_model}
             ${SAYTALLY_TRIPLET}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${SAYTALLY_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT emulator STREQUAL "-")
  # Run as a command of its own, never through a kernel registration.
  find_program(SAYTALLY_EMULATOR NAMES ${emulator})
endif()
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  find_program(CMAKE_RC_COMPILER NAMES ${SAYTALLY_TRIPLET}-windres)
  # No MinGW DLLs beside the program: the C and C++ runtimes are linked in.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  if(SAYTALLY_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SAYTALLY_EMULATOR})
  endif()
else()
  # Every program, the test programs too, is linked statically: a dynamic one
  # would meet at run time whichever C library of the target is installed,
  # the cross compiler's under /usr/<triplet> or a multiarch libc6:<arch>,
  # and their loader and library need not be of one version.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${SAYTALLY_STATIC}")
  if(SAYTALLY_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SAYTALLY_EMULATOR} -L /usr/${SAYTALLY_TRIPLET})
  elseif(NOT emulator STREQUAL "-")
    set(SAYTALLY_NEEDS_EMULATOR ${emulator})
  endif()
endif()
