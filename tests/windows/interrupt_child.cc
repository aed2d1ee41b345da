// SPDX-License-Identifier: MIT
// Writes to standard output without pause until it is interrupted. Its
// handler first marks that it has begun, then takes its time, as a slow
// message lookup would, before it writes its message.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform.h"

namespace {

void on_interrupt(Interruption) {
  platform_write_stderr("<", 1);
  Sleep(300);
  platform_end_interrupted("stopped\r\n", 9);
}

}  // namespace

int main() {
  platform_catch_interrupts(on_interrupt, 99);
  const DWORD start = GetTickCount();
  // Not for ever, where nobody comes to interrupt.
  while (GetTickCount() - start < 10000) {
    platform_write_stdout("x", 1);
    Sleep(1);
  }
  return 0;
}
