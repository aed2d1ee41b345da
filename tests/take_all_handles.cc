// Preloaded into the program under test: takes every free file handle before
// its main runs, so that its first open finds none.
#include <unistd.h>

namespace {

__attribute__((constructor)) void take_all_handles() {
  while (dup(STDERR_FILENO) >= 0) {
  }
}

}  // namespace
