// SPDX-License-Identifier: MIT
#include "quote_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script_source.h"

namespace {

// `bytes` in reads of `step` bytes, every read from `fail_at` on failing
// (none when it is negative).
QuoteCount count(const std::string& bytes, size_t step, int fail_at,
                 TextKind kind = TextKind::disk) {
  ScriptSource s;
  s.chunks = in_steps(bytes, {step});
  s.fail_at = fail_at;
  TextReader* r = open_text_source(script_source(&s), kind);
  QuoteCount result = count_quotes(r);
  close_text(r);
  return result;
}

TEST(CountQuotes, CountsOnlyEmptyLines) {
  const std::string x199(199, 'x'), x398(398, 'x');
  struct {
    std::string bytes;
    int64_t quotes;
  } cases[] = {
      {"", 0},
      {"A\r\n\r\nB\r\nE\r\n\r\n", 2},
      {"A\n\nB\nE\n\n", 2},
      {"\n", 1},
      {" \r\n\t\r\nx\r\n", 0},
      {"\r\r\n", 0},
      {x199 + "\r\n", 0},  // the line end arrives alone but ends a long line
      {x398 + "\r\n\r\n", 1},
      {std::string("a\0\r\n", 4), 0},
      {"q\n\nx", 1},             // a last line without its end is not empty
      {"Q\r\n\r\n\x1a\x1a", 1},  // nor is a lone 0x1A before the last byte
      {"\n\x1a\n", 1},
  };
  for (const auto& c : cases) {
    for (size_t step : {size_t{1}, size_t{7}, size_t{4096}}) {
      SCOPED_TRACE(testing::PrintToString(c.bytes) + ", reads of " + std::to_string(step));
      const QuoteCount result = count(c.bytes, step, -1);
      EXPECT_EQ(result.quotes, c.quotes);
      EXPECT_EQ(result.error, 0);
    }
  }
}

// A read that fails after some data: the count so far, and the error.
TEST(CountQuotes, ReadFailingAfterSomeDataKeepsTheCountSoFar) {
  struct {
    std::string bytes;
    size_t step;
    int fail_at;
    int64_t quotes;
  } cases[] = {
      {"\n\n\n", 4096, 0, 0}, {"\n\n\n", 4096, 1, 3}, {"\n\n\nmore\n\n", 3, 1, 3},
      {"\n\nab", 2, 2, 2},  // "ab" was being gathered when the read failed
      {"\r\n\r", 3, 1, 1},  // so was the held CR
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + ", failing read " + std::to_string(c.fail_at));
    for (TextKind kind : {TextKind::disk, TextKind::stream}) {
      const QuoteCount result = count(c.bytes, c.step, c.fail_at, kind);
      EXPECT_EQ(result.quotes, c.quotes);
      EXPECT_EQ(result.error, SCRIPT_ERROR);
    }
  }
}

}  // namespace
