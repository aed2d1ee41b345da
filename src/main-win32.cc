// SPDX-License-Identifier: MIT
// The Windows entry. The command line is taken in UTF-16: through the ANSI
// code page, whose best fit turns a letter it lacks into a near one, a name
// could become another file's.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "saytally.h"

void win32_catch_console_events();  // platform-win32.cc

namespace {

// A command line holds at most 32767 UTF-16 units, each at most three bytes
// of UTF-8: room enough without a heap that could fail.
char first_argument[3 * 32768];

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // First of all, so that Ctrl-C from now on is the run's and ends it with
  // its message, not the system's end of the process without one.
  win32_catch_console_events();
  if (argc < 2) return saytally_main(nullptr, true);
  // An unpaired surrogate has no UTF-8: the report shows U+FFFD in its place.
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[1], -1, first_argument,
                                 sizeof first_argument, nullptr, nullptr);
  const bool exact = size > 0;
  if (!exact)
    size = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, first_argument, sizeof first_argument,
                               nullptr, nullptr);
  if (size <= 0) first_argument[0] = '\0';
  return saytally_main(first_argument, exact);
}
