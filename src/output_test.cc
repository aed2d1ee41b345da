// SPDX-License-Identifier: MIT
#include "output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The tests give the stream a sink that appends each call to one shared list, so they check where
// the text is split as well as its bytes. The list outlives a test, so it is cleared before each
// stream is set up.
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
  // The buffer holds no line end now, so nothing is sent and the count stays at one.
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
  // No effect without line mode: 4096 bytes left during out_put, and 904 letters plus CR LF wait
  // for the flush.
  out_end_write(&out);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].size(), static_cast<size_t>(OUTPUT_BUFFER_SIZE));
  out_flush(&out);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0] + writes[1], long_name + "\r\n");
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
    // The digits stay buffered until here, which makes one write per case.
    out_flush(&out);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], c.text);
  }
}

}  // namespace
