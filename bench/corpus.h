// SPDX-License-Identifier: MIT
// Synthetic quote text for the benchmarks: CR LF lines of 1 to 120 characters
// of made-up words, quotes of 1 to 8 lines, each closed by an empty line. The
// same seed always gives the same bytes, on every platform.
#ifndef SAYTALLY_BENCH_CORPUS_H_
#define SAYTALLY_BENCH_CORPUS_H_

#include <cstddef>
#include <cstdint>

enum { MAX_QUOTE_SIZE = 8 * (120 + 2) + 2 };

struct QuoteMaker {
  uint64_t state;
};

// Writes the next quote, its empty line included, to `out` (room for
// MAX_QUOTE_SIZE bytes) and yields its size.
size_t make_quote(QuoteMaker* maker, char* out);

#endif  // SAYTALLY_BENCH_CORPUS_H_
