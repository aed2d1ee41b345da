// SPDX-License-Identifier: MIT
// The floor for any reader held to 4096-byte blocks: reads a file in such
// blocks, looks at none of them, and prints the number of bytes read. Two
// bounds for a reader that looks at every byte, printed with the bytes:
//
// - `scan` compares every byte with LF, 16 at a time where the CPU has SSE2,
//   and prints how many 16-byte steps hold one.
// - `copy` hands the text out in pieces, as saytally's reader must, and prints
//   how many: each piece ends after its LF or at 199 bytes, also across a
//   block's end, and is copied into a 200-byte buffer and ended with a zero
//   byte. It finds the ends from a list of each block's LFs and copies the
//   usual piece in one fixed span, so that it takes no branch a byte. It
//   translates nothing and holds nothing back, CR and 0x1A being bytes like
//   any other: a lower bound on the reader's cost, not a model of its rules.
//   Its pieces are those of the raw bytes, so a line whose CR LF straddles a
//   piece's 199th place is one piece more here.
//
//   read_blocks <file> [scan | copy]
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

enum { BLOCK_SIZE = 4096, PIECE_BUFFER_SIZE = 200, STEP = 64, WIDE = 128 };

enum Work { NONE, SCAN, COPY };

// Yields how many 16-byte steps of block[0, n) hold an LF, so that the
// compiler cannot drop the comparisons.
long long scan(const unsigned char* block, long n) {
  long long found = 0;
  for (long i = 0; i < n; i += 16) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    found += _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))) != 0;
#else
    found += std::memchr(block + i, '\n', 16) != nullptr;
#endif
  }
  return found;
}

// The caller's buffer and the piece being gathered in it.
struct Pieces {
  char buffer[PIECE_BUFFER_SIZE];
  long filled;
  long long count;
};

// Bit k for an LF at step[k], for k < n.
uint64_t lfs_of_step(const unsigned char* step, long n) {
  uint64_t lfs = 0;
#if defined(__SSE2__)
  for (int k = 0; k < STEP; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + k));
    lfs |= uint64_t{static_cast<uint16_t>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))))}
           << k;
  }
#else
  for (int k = 0; k < STEP; ++k) lfs |= uint64_t{step[k] == '\n'} << k;
#endif
  return n < STEP ? lfs & ((uint64_t{1} << n) - 1) : lfs;
}

// Appends from[0, n) to the piece; may read and write up to WIDE bytes, so
// that the usual piece is one fixed copy, without a branch on its length.
void put(Pieces& p, const unsigned char* from, long n) {
  char* to = p.buffer + p.filled;
  if (n <= WIDE && p.filled + WIDE <= PIECE_BUFFER_SIZE) {
    std::memcpy(to, from, WIDE);
  } else {
    std::memcpy(to, from, static_cast<size_t>(n));
  }
  p.filled += n;
}

void end_piece(Pieces& p) {
  p.buffer[p.filled] = '\0';
  // The caller reads every piece; without it the copies could be dropped.
#if defined(__GNUC__)
  asm volatile("" : : "r"(p.buffer) : "memory");
#endif
  p.filled = 0;
  ++p.count;
}

// Lists where the LFs of block[0, n) are, then n. Four places are written
// each step whatever the number found, so that a step takes no branch on how
// many (64 bytes of text hold 0 to 4 LFs as a rule).
void index_lfs(const unsigned char* block, long n, uint16_t* lf_at) {
  long count = 0;
  for (long i = 0; i < n; i += STEP) {
    uint64_t lfs = lfs_of_step(block + i, n - i);
    if (lfs == 0) continue;
    for (int k = 0; k < 4; ++k) {
      lf_at[count] = static_cast<uint16_t>(i + std::countr_zero(lfs | uint64_t{1} << 63));
      count += lfs != 0;
      lfs &= lfs - 1;
    }
    for (; lfs != 0; lfs &= lfs - 1)
      lf_at[count++] = static_cast<uint16_t>(i + std::countr_zero(lfs));
  }
  lf_at[count] = static_cast<uint16_t>(n);
}

void copy_pieces(const unsigned char* block, long n, Pieces& p) {
  static uint16_t lf_at[BLOCK_SIZE + 4];
  index_lfs(block, n, lf_at);
  const uint16_t* lf = lf_at;
  long start = 0;  // of the piece being gathered, in this block
  for (;;) {
    const long room = PIECE_BUFFER_SIZE - 1 - p.filled;
    const long through_lf = *lf + 1 - start;  // past n when the block holds no further LF
    long take;
    if (through_lf <= room && start + through_lf <= n) {
      take = through_lf;
      ++lf;
    } else if (start + room <= n) {
      take = room;
    } else {
      break;
    }
    put(p, block + start, take);
    end_piece(p);
    start += take;
  }
  put(p, block + start, n - start);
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
  // Room for the steps and fixed copies that read past the bytes read.
  static unsigned char block[BLOCK_SIZE + WIDE];
  static Pieces pieces;
  long long total = 0;
  long long found = 0;
  ssize_t got;
  while ((got = read(fd, block, BLOCK_SIZE)) > 0) {
    total += got;
    if (work == SCAN) found += scan(block, got);
    if (work == COPY) copy_pieces(block, got, pieces);
  }
  if (got < 0) {
    std::perror(argv[1]);
    return 1;
  }
  if (work == COPY && pieces.filled > 0) end_piece(pieces);
  if (work == NONE) {
    std::printf("%lld\n", total);
  } else {
    std::printf("%lld %lld\n", total, work == COPY ? pieces.count : found);
  }
  return 0;
}
