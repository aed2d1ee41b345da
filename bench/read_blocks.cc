// SPDX-License-Identifier: MIT
// The floor for any reader held to 4096-byte blocks: reads a file in such
// blocks, looks at none of them, and prints the number of bytes read. With
// `scan` it also compares every byte with LF, 16 at a time where the CPU has
// SSE2, and with `copy` it copies them too, as a reader that delivers pieces
// must: how near the floor a reader that looks at every byte can come.
//
//   read_blocks <file> [scan | copy]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum Work { NONE, SCAN, COPY };

// Yields how many 16-byte steps of block[0, n) hold an LF, so that the
// compiler cannot drop the comparisons; with COPY, copies the bytes to `out`.
long long look(const unsigned char* block, long n, Work work, char* out) {
  long long found = 0;
  for (long i = 0; i < n; i += 16) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    found += _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) != 0;
    if (work == COPY) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i & 255)), bytes);
#else
    found += std::memchr(block + i, '\n', 16) != nullptr;
    if (work == COPY) std::memcpy(out + (i & 255), block + i, 16);
#endif
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  Work work = NONE;
  if (argc == 3 && std::strcmp(argv[2], "scan") == 0) work = SCAN;
  if (argc == 3 && std::strcmp(argv[2], "copy") == 0) work = COPY;
  if (argc != 2 && work == NONE) {
    std::fprintf(stderr, "usage: read_blocks <file> [scan | copy]\n");
    return 1;
  }
  const int fd = open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  static unsigned char block[4096 + 16];
  static char piece[256];
  long long total = 0;
  long long found = 0;
  ssize_t got;
  while ((got = read(fd, block, 4096)) > 0) {
    total += got;
    if (work != NONE) found += look(block, got, work, piece);
  }
  if (got < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (work == NONE) {
    std::printf("%lld\n", total);
  } else {
    if (work == COPY) found += piece[found & 255];
    std::printf("%lld %lld\n", total, found);
  }
  return 0;
}
