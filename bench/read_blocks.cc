// SPDX-License-Identifier: MIT
// The floor for any reader held to 4096-byte blocks: reads a file in such
// blocks, looks at none of them, and prints the number of bytes read.
//
//   read_blocks <file>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_blocks <file>\n");
    return 1;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  static unsigned char block[4096];
  long long total = 0;
  ssize_t got;
  while ((got = read(fd, block, sizeof block)) > 0) total += got;
  if (got < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%lld\n", total);
  return 0;
}
