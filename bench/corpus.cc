// SPDX-License-Identifier: MIT
#include "corpus.h"

namespace {

// Syllables of no language, so that no text of anybody's is reproduced.
const char* const SYLLABLES[] = {"ka", "lo", "mir", "ten", "su",  "vra", "de", "ol",  "pin", "ast",
                                 "ru", "qe", "bo",  "len", "tis", "ga",  "um", "fer", "yo",  "zan"};
const int SYLLABLE_COUNT = sizeof SYLLABLES / sizeof SYLLABLES[0];
const char PUNCTUATION[] = ",.;:!?";

int between(QuoteMaker* maker, int low, int high) {
  return low + static_cast<int>(next_random(maker) % static_cast<uint64_t>(high - low + 1));
}

// Exactly `length` characters of words; never a blank at either end, so no
// line looks empty or ends in white space.
void make_line(QuoteMaker* maker, char* line, int length) {
  int used = 0;
  while (used < length) {
    if (used > 0) {
      if (between(maker, 0, 9) == 0 && used + 1 < length)
        line[used++] = PUNCTUATION[between(maker, 0, 5)];
      if (used + 1 < length) line[used++] = ' ';
    }
    const int syllables = between(maker, 1, 4);
    for (int s = 0; s < syllables && used < length; ++s) {
      const char* syllable = SYLLABLES[between(maker, 0, SYLLABLE_COUNT - 1)];
      for (const char* c = syllable; *c != '\0' && used < length; ++c) line[used++] = *c;
    }
  }
  line[0] = static_cast<char>(line[0] - 'a' + 'A');
}

}  // namespace

// splitmix64: small, fast and the same everywhere.
uint64_t next_random(QuoteMaker* maker) {
  uint64_t z = (maker->state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

size_t make_quote(QuoteMaker* maker, char* out) {
  const int lines = between(maker, 1, maker->most_lines);
  size_t size = 0;
  for (int i = 0; i < lines; ++i) {
    const int length = between(maker, maker->shortest, maker->longest);
    make_line(maker, out + size, length);
    size += static_cast<size_t>(length);
    out[size++] = '\r';
    out[size++] = '\n';
  }
  out[size++] = '\r';
  out[size++] = '\n';
  return size;
}
