// SPDX-License-Identifier: MIT
// Takes every free file handle, so that the program under test finds none at
// its first open. Built twice: preloaded into a dynamically linked program,
// it does so before that program's main runs; as a launcher, it does so and
// then runs a statically linked program, which needs no handle to start.
#include <fcntl.h>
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
  // A handle that closes at exec, as a preloaded library's (faketime's) may,
  // would be free again in the program. Every number below the limit is in
  // use now, so this stops there.
  for (int fd = 0; fcntl(fd, F_SETFD, 0) == 0; ++fd) {
  }
  execv(argv[1], argv + 1);
  return 127;
}
#else
__attribute__((constructor)) static void take_all_handles_at_load() {
  take_all_handles();
}
#endif
