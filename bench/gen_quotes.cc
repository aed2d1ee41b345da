// SPDX-License-Identifier: MIT
// Writes a deterministic quote file of the given size, or just under it (whole
// quotes only), to standard output, and the number of its quotes to standard
// error. The lines of text are 1 to 120 characters long and the quotes 1 to 8
// lines, or as told. Two other shapes, each exactly the size given:
// `empty-lf` and `empty-crlf`, every line empty, ended by LF alone or by
// CR LF (a piece a line, the most pieces a byte); and `random`, uniform bytes
// but 0x1A, ending in LF.
//
//   gen_quotes <size in bytes> [seed [shortest longest [most lines]]] > corpus.qtx
//   gen_quotes empty-lf | empty-crlf <size in bytes> > corpus.qtx
//   gen_quotes random <size in bytes> [seed] > corpus.qtx
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corpus.h"

namespace {

char out[1 << 16];

bool write_out(size_t n) {
  return std::fwrite(out, 1, n, stdout) == n;
}

// Lines of `line` (LF or CR LF) and nothing else.
int empty_lines(unsigned long long size, const char* line) {
  const size_t line_size = std::strlen(line);
  if (size % line_size != 0) {
    std::fprintf(stderr, "gen_quotes: the size must be a whole number of lines\n");
    return 1;
  }
  for (size_t i = 0; i < sizeof out; i += line_size) std::memcpy(out + i, line, line_size);
  for (unsigned long long left = size; left > 0;) {
    const size_t n = left < sizeof out ? static_cast<size_t>(left) : sizeof out;
    if (!write_out(n)) return 2;
    left -= n;
  }
  if (std::fflush(stdout) != 0) return 2;
  std::fprintf(stderr, "%llu\n", size / line_size);
  return 0;
}

// Every byte but 0x1A alike likely, the last an LF. A quote is a line that is
// empty once CR LF is read as LF: nothing, or a CR alone, before its LF.
int random_bytes(unsigned long long size, unsigned long long seed) {
  if (size == 0) {
    std::fprintf(stderr, "gen_quotes: a random file needs at least one byte\n");
    return 1;
  }
  QuoteMaker maker{seed};
  unsigned long long quotes = 0;
  int line_bytes = 0;  // of the line so far, its CR alone counted as 1, any more as 2
  for (unsigned long long done = 0; done < size;) {
    const size_t n = size - done < sizeof out ? static_cast<size_t>(size - done) : sizeof out;
    for (size_t i = 0; i < n; ++i) {
      unsigned char c;
      // 255 values in 256 draws of 8 bits, then drawn again: alike likely.
      do c = static_cast<unsigned char>(next_random(&maker));
      while (c == 0x1A);
      if (done + i == size - 1) c = '\n';
      out[i] = static_cast<char>(c);
      if (c == '\n') {
        quotes += line_bytes == 0 || line_bytes == 1;
        line_bytes = 0;
      } else {
        line_bytes = line_bytes == 0 && c == '\r' ? 1 : 2;
      }
    }
    if (!write_out(n)) return 2;
    done += n;
  }
  if (std::fflush(stdout) != 0) return 2;
  std::fprintf(stderr, "%llu\n", quotes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "empty-lf") == 0)
    return empty_lines(std::strtoull(argv[2], nullptr, 10), "\n");
  if (argc == 3 && std::strcmp(argv[1], "empty-crlf") == 0)
    return empty_lines(std::strtoull(argv[2], nullptr, 10), "\r\n");
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "random") == 0)
    return random_bytes(std::strtoull(argv[2], nullptr, 10),
                        argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1);
  if (argc != 2 && argc != 3 && argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: gen_quotes <size in bytes> [seed [shortest longest [most lines]]]\n"
                 "       gen_quotes empty-lf | empty-crlf <size in bytes>\n"
                 "       gen_quotes random <size in bytes> [seed]\n");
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

  size_t used = 0;
  unsigned long long written = 0;
  unsigned long long quotes = 0;
  for (;;) {
    char quote[MAX_QUOTE_SIZE];
    const size_t quote_size = make_quote(&maker, quote);
    if (written + quote_size > size) break;
    if (used + quote_size > sizeof out) {
      if (!write_out(used)) return 2;
      used = 0;
    }
    std::memcpy(out + used, quote, quote_size);
    used += quote_size;
    written += quote_size;
    ++quotes;
  }
  if (!write_out(used) || std::fflush(stdout) != 0) return 2;
  std::fprintf(stderr, "%llu\n", quotes);
  return 0;
}
