// SPDX-License-Identifier: MIT
// Writes a deterministic quote file of the given size, or just under it (whole
// quotes only), to standard output, and the number of its quotes to standard
// error. The lines of text are 1 to 120 characters long and the quotes 1 to 8
// lines, or as told.
//
//   gen_quotes <size in bytes> [seed [shortest longest [most lines]]] > corpus.qtx
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corpus.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3 && argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: gen_quotes <size in bytes> [seed [shortest longest [most lines]]]\n");
    return 1;
  }
  const unsigned long long size = std::strtoull(argv[1], nullptr, 10);
  QuoteMaker maker{argc >= 3 ? std::strtoull(argv[2], nullptr, 10) : 1};
  if (argc >= 5) {
    maker.shortest = std::atoi(argv[3]);
    maker.longest = std::atoi(argv[4]);
    if (maker.shortest < 1 || maker.shortest > maker.longest || maker.longest > MAX_LINE_LENGTH) {
      std::fprintf(stderr, "gen_quotes: line lengths must be 1 <= shortest <= longest <= %d\n",
                   MAX_LINE_LENGTH);
      return 1;
    }
  }
  if (argc == 6) {
    maker.most_lines = std::atoi(argv[5]);
    if (maker.most_lines < 1 || maker.most_lines > MAX_LINES) {
      std::fprintf(stderr, "gen_quotes: most lines must be 1 to %d\n", MAX_LINES);
      return 1;
    }
  }

  static char out[1 << 16];
  size_t used = 0;
  unsigned long long written = 0;
  unsigned long long quotes = 0;
  for (;;) {
    char quote[MAX_QUOTE_SIZE];
    const size_t quote_size = make_quote(&maker, quote);
    if (written + quote_size > size) break;
    if (used + quote_size > sizeof out) {
      if (std::fwrite(out, 1, used, stdout) != used) return 2;
      used = 0;
    }
    std::memcpy(out + used, quote, quote_size);
    used += quote_size;
    written += quote_size;
    ++quotes;
  }
  if (std::fwrite(out, 1, used, stdout) != used || std::fflush(stdout) != 0) return 2;
  std::fprintf(stderr, "%llu\n", quotes);
  return 0;
}
