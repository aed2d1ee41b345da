// SPDX-License-Identifier: MIT
#include "quote_count.h"

QuoteCount count_quotes(TextReader* reader) {
  char piece_buffer[PIECE_BUFFER_SIZE];
  int64_t quotes = 0;
  // A lone LF is an empty line only at the start of a line: after a piece
  // that filled the buffer it is the end of a long line.
  bool at_line_start = true;
  while (const char* piece = read_piece(reader, piece_buffer, PIECE_BUFFER_SIZE)) {
    const int length = piece_length(reader);
    const bool ends_line = piece[length - 1] == '\n';
    // Added without a branch: empty lines fall at random, so a branch on them
    // would be mispredicted about once a quote, which costs more than the sum.
    quotes += at_line_start & ends_line & (length == 1);
    at_line_start = ends_line;
  }
  return {quotes, text_error(reader)};
}
