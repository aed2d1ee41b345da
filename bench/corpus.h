// SPDX-License-Identifier: MIT
// Synthetic quote text for the benchmarks: CR LF lines of made-up words, 1 to
// 120 characters long unless told otherwise, quotes of 1 to 8 lines unless
// told otherwise, each closed by an empty line. The same seed and lengths always give the same
// bytes, on every platform.
#ifndef SAYTALLY_BENCH_CORPUS_H_
#define SAYTALLY_BENCH_CORPUS_H_

#include <cstddef>
#include <cstdint>

enum {
  MAX_LINE_LENGTH = 5000,
  MAX_LINES = 8,
  MAX_QUOTE_SIZE = MAX_LINES * (MAX_LINE_LENGTH + 2) + 2
};

struct QuoteMaker {
  uint64_t state;
  // Characters in a line of text, its CR LF not counted; 1 <= shortest <=
  // longest <= MAX_LINE_LENGTH.
  int shortest = 1;
  int longest = 120;
  // Lines of text in a quote: 1 to most_lines, at most MAX_LINES.
  int most_lines = MAX_LINES;
};

// The next number of the maker's sequence, alike likely over 64 bits.
uint64_t next_random(QuoteMaker* maker);

// Writes the next quote, its empty line included, to `out` (room for
// MAX_QUOTE_SIZE bytes) and yields its size.
size_t make_quote(QuoteMaker* maker, char* out);

#endif  // SAYTALLY_BENCH_CORPUS_H_
