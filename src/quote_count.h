// SPDX-License-Identifier: MIT
// The count itself: one pass over an open reader, the empty lines counted.
#ifndef SAYTALLY_QUOTE_COUNT_H_
#define SAYTALLY_QUOTE_COUNT_H_

#include <cstdint>

#include "text_reader.h"

struct QuoteCount {
  int64_t quotes;  // 0 or more; 64 bits, as a file may hold more than 2^31
  // What text_error yields once the text has ended: 0 for its end, negative
  // for a failed read, positive for the reader's own errors.
  int error;
};

// Reads `reader` (not null) to the end of its text and counts the empty
// lines, that is the pieces of one LF that start a line. The reader stays
// open: the caller closes it. The count stops at a failed read.
QuoteCount count_quotes(TextReader* reader);

#endif  // SAYTALLY_QUOTE_COUNT_H_
