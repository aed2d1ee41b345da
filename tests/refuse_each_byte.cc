// SPDX-License-Identifier: MIT
// Preloaded into a dynamically linked program: its standard output refuses
// every write (EAGAIN) many times, then takes one byte, as a non-blocking
// reader that drains a byte at a time may. poll still says it is writable.
#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Fewer than the program's bound of refusals in a row, more than half of it.
constexpr int REFUSALS_A_BYTE = 60;
int refused = 0;

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (fd != STDOUT_FILENO || size == 0) return syscall(SYS_write, fd, data, size);
  if (refused < REFUSALS_A_BYTE) {
    ++refused;
    errno = EAGAIN;
    return -1;
  }
  refused = 0;
  return syscall(SYS_write, fd, data, 1);
}
