// SPDX-License-Identifier: MIT
// The Windows entry of saytally.exe with a run that takes a second before it
// catches interruptions: a Ctrl-C that comes meanwhile must still end it with
// the run's own message. The run first sets the event named by its argument,
// to tell that the entry has passed it on.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform.h"
#include "saytally.h"

namespace {

void on_interrupt(Interruption) {
  platform_end_interrupted("caught\r\n", 8);
}

}  // namespace

int saytally_main(const char* name, bool) {
  if (name != nullptr) {
    HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
    if (started != nullptr) SetEvent(started);
  }
  Sleep(1000);
  platform_catch_interrupts(on_interrupt, 99);
  // Not for ever, where nobody comes to interrupt.
  Sleep(3000);
  return 0;
}
