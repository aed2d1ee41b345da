// SPDX-License-Identifier: MIT
// Takes every free file handle, so that the program under test finds none at
// its first open. Built twice: preloaded into a dynamically linked program,
// it does so before that program's main runs; as a launcher, it does so and
// then runs a statically linked program, which needs no handle to start.
#include <unistd.h>

namespace {

void take_all_handles() {
  while (dup(STDERR_FILENO) >= 0) {
  }
}

}  // namespace

#ifdef TAKE_ALL_HANDLES_LAUNCHER
int main(int argc, char** argv) {
  if (argc < 2) return 127;
  take_all_handles();
  execv(argv[1], argv + 1);
  return 127;
}
#else
__attribute__((constructor)) static void take_all_handles_at_load() {
  take_all_handles();
}
#endif
