// SPDX-License-Identifier: MIT
// The count itself: one pass over an open reader, the empty lines counted.
#ifndef SAYTALLY_QUOTE_COUNT_H_
#define SAYTALLY_QUOTE_COUNT_H_

#include <cstdint>

#include "text_reader.h"

// A run's result. count_quotes fills both; the command also gives `error`
// the code of a failed open_text (with `quotes` 0), so that one field tells
// the run's status.
struct QuoteCount {
  // 0 or more; 64 bits, as a file may hold more than 2^31. After a failure,
  // the empty lines read before it: a lower bound of the file's count.
  int64_t quotes;
  // 0: the text ended, or the file could not be opened. Negative: a failed
  // read, or (from open_text) a call on the file that failed just after its
  // open, the platform's code either way. Positive: the reader's own,
  // TEXT_ERROR_NO_MEMORY from open_text or TEXT_ERROR_BAD_SIZE.
  int error;
};

// Reads `reader` (not null) to the end of its text for now, the first
// read_piece that yields null, and counts the empty lines: the pieces of one
// LF that start a line, as the first piece does and each after one that ends
// in LF. The LF that ends a line longer than a piece does not count. Yields
// the count and text_error's code. The reader stays open: the caller closes
// it.
QuoteCount count_quotes(TextReader* reader);

#endif  // SAYTALLY_QUOTE_COUNT_H_
