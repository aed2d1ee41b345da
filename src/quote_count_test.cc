// SPDX-License-Identifier: MIT
#include "quote_count.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A file that delivers `bytes` in reads of `step` bytes, then fails every
// read from `fail_at` on (or ends, when fail_at is negative).
struct Failing {
  std::string bytes;
  size_t step;
  int fail_at;
  size_t at = 0;
  int reads = 0;
};

int64_t failing_read(void* context, unsigned char* buffer, int size) {
  Failing& f = *static_cast<Failing*>(context);
  if (f.fail_at >= 0 && f.reads++ >= f.fail_at) return -5;
  size_t n = std::min({f.bytes.size() - f.at, f.step, static_cast<size_t>(size)});
  f.bytes.copy(reinterpret_cast<char*>(buffer), n, f.at);
  f.at += n;
  return static_cast<int64_t>(n);
}

int failing_close(void*) {
  return 0;
}

QuoteCount count(Failing* f, TextKind kind = TextKind::disk) {
  TextReader* r = open_text_source(ByteSource{f, failing_read, failing_close}, kind);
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
      Failing f{c.bytes, step, -1};
      const QuoteCount result = count(&f);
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
    for (TextKind kind : {TextKind::disk, TextKind::device}) {
      Failing f{c.bytes, c.step, c.fail_at};
      const QuoteCount result = count(&f, kind);
      EXPECT_EQ(result.quotes, c.quotes);
      EXPECT_EQ(result.error, -5);
    }
  }
}

}  // namespace
