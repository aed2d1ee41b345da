// SPDX-License-Identifier: MIT
#ifndef SAYTALLY_QUOTE_COUNT_H_
#define SAYTALLY_QUOTE_COUNT_H_

#include <cstdint>

#include "text_reader.h"

struct QuoteCount {
  int64_t quotes;
  int error;  // the reader's error code when the text ended by a failure, else 0
};

// Reads the reader to the end of its text and counts the empty lines.
QuoteCount count_quotes(TextReader* reader);

#endif  // SAYTALLY_QUOTE_COUNT_H_
