# SPDX-License-Identifier: MIT
# GoogleTest built from source for the target of a cross build (Debian's
# googletest package), as GTest::gtest and GTest::gtest_main.
include_guard(GLOBAL)
set(SAYTALLY_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${SAYTALLY_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
# GCC 12 warns falsely in its own string code as inlined into GoogleTest.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(gtest PRIVATE -Wno-restrict)
endif()
