// SPDX-License-Identifier: MIT
#include "output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks how the stream splits its output into sink calls and which bytes each carries. The sink
// used here, record, copies each call into the shared `writes`, so its size counts the sends and
// its entries outlast the stream's buffer. Each test clears it before its first stream, as it
// keeps its contents from test to test.
std::vector<std::string> writes;

void record(const char* data, size_t size) {
  writes.emplace_back(data, size);
}

TEST(OutStream, CharacterDeviceGetsEachWriteUpToItsLastLineEnd) {
  writes.clear();
  OutStream out;
  out_init(&out, record, true);
  out_put(&out, "\r\nname");
  out_put(&out, " has 2 quotes.\r\n");
  EXPECT_TRUE(writes.empty());
  out_end_write(&out);
  out_put(&out, "tail");
  // Only "tail" is held now; without an LF this call sends nothing, and the four bytes wait for
  // out_flush.
  out_end_write(&out);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], "\r\nname has 2 quotes.\r\n");
  out_flush(&out);
  EXPECT_EQ(writes.back(), "tail");
}

TEST(OutStream, FileOrPipeGetsFullBuffersThenTheRest) {
  writes.clear();
  OutStream out;
  out_init(&out, record, false);
  const std::string long_name(5000, 'n');
  out_put(&out, long_name.c_str());
  out_put(&out, "\r\n");
  out_end_write(&out);
  // Of the 5,000 name bytes, 4,096 went out inside out_put; 904 and the CR LF, 906 in all, are
  // still held.
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].size(), static_cast<size_t>(OUTPUT_BUFFER_SIZE));
  out_flush(&out);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0] + writes[1], long_name + "\r\n");
}

// A report goes out in one write up to the longest name that output.h
// promises it for, with the longest count; one byte more and it is two.
TEST(OutStream, ReportIsOneWriteUpToItsLongestName) {
  for (const size_t name_size :
       {size_t{OUTPUT_BUFFER_SIZE - 36}, size_t{OUTPUT_BUFFER_SIZE - 35}}) {
    SCOPED_TRACE(name_size);
    writes.clear();
    OutStream out;
    out_init(&out, record, false);
    out_put(&out, "\r\n");
    out_put(&out, std::string(name_size, 'n').c_str());
    out_put(&out, " has ");
    out_put_decimal(&out, INT64_MAX);
    out_put(&out, " quotes.\r\n");
    out_end_write(&out);
    out_flush(&out);
    // The text around the name takes 2 + 5 + 19 + 10 = 36 bytes. A name of 4,060 fills the buffer
    // exactly, so out_put sends it and out_flush finds nothing; with 4,061 the last LF is left for
    // a second write.
    EXPECT_EQ(writes.size(), name_size == OUTPUT_BUFFER_SIZE - 36 ? 1u : 2u);
  }
}

TEST(OutStream, Decimal) {
  const struct {
    int64_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {2147483648, "2147483648"},
               {INT64_MAX, "9223372036854775807"},
               {INT64_MIN, "-9223372036854775808"}};
  for (const auto& c : cases) {
    writes.clear();
    OutStream out;
    out_init(&out, record, false);
    out_put_decimal(&out, c.value);
    out_flush(&out);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], c.text);
    // The bytes alone, within DECIMAL_CAPACITY: nothing after them touched.
    char digits[DECIMAL_CAPACITY + 1];
    // INT64_MIN fills all 20 bytes, so the extra one still shows a write past the end.
    std::memset(digits, '#', sizeof digits);
    const size_t size = format_decimal(c.value, digits);
    EXPECT_EQ(std::string(digits, size), c.text);
    EXPECT_EQ(std::string(digits + size, sizeof digits - size),
              std::string(sizeof digits - size, '#'));
  }
}

}  // namespace
