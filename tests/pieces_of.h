// SPDX-License-Identifier: MIT
// A file's pieces as one string, for tables of open_text cases.
#ifndef SAYTALLY_PIECES_OF_H_
#define SAYTALLY_PIECES_OF_H_

#include <gtest/gtest.h>

#include <string>

#include "text_reader.h"

// Every piece up to the end of the text, each followed by '|', and "(error)"
// when the text ended by a failed read; closes the reader.
inline std::string read_to_the_end(TextReader* r) {
  std::string result;
  char buffer[PIECE_BUFFER_SIZE];
  while (const char* piece = read_piece(r, buffer, sizeof buffer))
    result += std::string(piece, static_cast<size_t>(piece_length(r))) + "|";
  if (text_error(r) != 0) result += "(error)";
  EXPECT_EQ(close_text(r), 0);
  return result;
}

// The pieces of the named file; "(none)" when it does not open.
inline std::string pieces_of(const char* name) {
  TextReader* r = open_text(name);
  return r == nullptr ? "(none)" : read_to_the_end(r);
}

#endif  // SAYTALLY_PIECES_OF_H_
