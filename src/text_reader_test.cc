// SPDX-License-Identifier: MIT
#include "text_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "script_source.h"

namespace {

TextReader* open_script(ScriptSource* s, TextKind kind) {
  return open_text_source(script_source(s), kind);
}

// Reads pieces until none, `limit` at most.
std::vector<std::string> pieces(TextReader* r, int size = PIECE_BUFFER_SIZE, int limit = 100000) {
  std::vector<std::string> out;
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
  while (limit-- > 0) {
    char* piece = read_piece(r, buffer.data(), size);
    if (piece == nullptr) break;
    EXPECT_EQ(piece, buffer.data());
    const int length = piece_length(r);
    EXPECT_LE(length, size - 1);
    EXPECT_EQ(buffer[static_cast<size_t>(length)], '\0');
    out.emplace_back(buffer.data(), static_cast<size_t>(length));
  }
  return out;
}

std::string repeat(char c, size_t n) {
  return std::string(n, c);
}

enum class Kinds { both, disk, device };

struct PieceCase {
  const char* name;
  std::string bytes;
  Kinds kinds;
  std::vector<std::string> expected;
};

std::vector<PieceCase> piece_cases() {
  const std::string x198 = repeat('x', 198), x199 = repeat('x', 199);
  std::vector<std::string> lf4096(4096, "\n");
  std::vector<std::string> lf4095(4095, "\n");
  std::vector<std::string> lf4095_marker = lf4095;
  lf4095_marker.push_back("\x1a\n");
  return {
      {"empty", "", Kinds::both, {}},
      {"last line without end", "ab\r\npq", Kinds::both, {"ab\n", "pq"}},
      {"quote file", "A\r\n\r\nB\r\nE\r\n\r\n", Kinds::both, {"A\n", "\n", "B\n", "E\n", "\n"}},
      {"bare LF", "A\n\nB\n", Kinds::both, {"A\n", "\n", "B\n"}},
      {"CR LF in the last place", x198 + "\r\n", Kinds::both, {x198 + "\n"}},
      {"CR LF past the last place", x199 + "\r\n", Kinds::both, {x199, "\n"}},
      {"lone CR in the last place", x198 + "\rx\n", Kinds::both, {x198 + "\r", "x\n"}},
      {"LF past the last place", x199 + "\n", Kinds::both, {x199, "\n"}},
      {"lone CR inside", "a\rb\n", Kinds::both, {"a\rb\n"}},
      {"CR CR LF", "\r\r\n", Kinds::both, {"\r\n"}},
      {"CR at the end", "a\r", Kinds::both, {"a\r"}},
      {"lone CRs", "\r\r\r", Kinds::both, {"\r\r\r"}},
      {"NUL is a character", std::string("a\0b\r\n", 5), Kinds::both, {std::string("a\0b\n", 4)}},
      {"CR LF across a block end", repeat('\n', 4095) + "\r\n", Kinds::both, lf4096},
      {"disk: marker as last byte", "a\n\x1a", Kinds::disk, {"a\n"}},
      {"disk: marker inside", "a\x1a\n", Kinds::disk, {"a\x1a\n"}},
      {"disk: marker alone", "\x1a", Kinds::disk, {}},
      {"disk: two markers", "a\n\x1a\x1a", Kinds::disk, {"a\n", "\x1a"}},
      {"disk: marker after CR", "a\r\x1a", Kinds::disk, {"a\r"}},
      {"disk: marker ending a full block", repeat('\n', 4095) + "\x1a", Kinds::disk, lf4095},
      {"disk: marker at a block end, more after", repeat('\n', 4095) + "\x1a\n", Kinds::disk,
       lf4095_marker},
      {"device: marker ends the text", "a\nb\x1ap\n", Kinds::device, {"a\n", "b"}},
      {"device: CR before the marker", "a\r\x1a\n", Kinds::device, {"a\r"}},
      {"device: marker first",
       "\x1a"
       "abc\n",
       Kinds::device,
       {}},
  };
}

// Every case must give the same pieces however the file's bytes arrive.
TEST(ReadPiece, PiecesDoNotDependOnHowReadsSplitTheFile) {
  const std::vector<std::vector<size_t>> schedules = {{4096}, {1}, {2}, {3, 1}, {7, 199, 2}, {200}};
  for (const PieceCase& c : piece_cases()) {
    for (TextKind kind : {TextKind::disk, TextKind::stream}) {
      if ((c.kinds == Kinds::disk && kind != TextKind::disk) ||
          (c.kinds == Kinds::device && kind != TextKind::stream))
        continue;
      for (const auto& schedule : schedules) {
        SCOPED_TRACE(std::string(c.name) + (kind == TextKind::disk ? " (disk)" : " (device)") +
                     ", first read " + std::to_string(schedule[0]));
        ScriptSource s;
        s.chunks = in_steps(c.bytes, schedule);
        TextReader* r = open_script(&s, kind);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(pieces(r), c.expected);
        EXPECT_EQ(text_error(r), 0);
        EXPECT_EQ(close_text(r), 0);
        EXPECT_TRUE(s.closed);
      }
    }
  }
}

TEST(ReadPiece, SmallBuffersStillPairCrLf) {
  struct {
    std::string bytes;
    int size;
    std::vector<std::string> expected;
  } cases[] = {
      {"\r\n", 2, {"\n"}},     {"a\r\n", 2, {"a", "\n"}},     {"ab\r\n", 3, {"ab", "\n"}},
      {"ab\r\n", 4, {"ab\n"}}, {"a\rb", 2, {"a", "\r", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ScriptSource s;
    s.chunks = in_steps(c.bytes, {1});
    TextReader* r = open_script(&s, TextKind::disk);
    EXPECT_EQ(pieces(r, c.size), c.expected);
    close_text(r);
  }
}

TEST(ReadPiece, ReadsBlocksOfAtMost4096Bytes) {
  ScriptSource s;
  s.chunks = {repeat('a', 5000) + "\r", std::string("\n") + repeat('b', 10000)};
  TextReader* r = open_script(&s, TextKind::disk);
  pieces(r);
  for (int size : s.requested) {
    EXPECT_LE(size, 4096);
    EXPECT_GE(size, 4095);
  }
  close_text(r);
}

TEST(ReadPiece, DiskEndLastsButDeviceIsAskedAgain) {
  ScriptSource disk;
  disk.chunks = {"a\n"};
  TextReader* r = open_script(&disk, TextKind::disk);
  EXPECT_EQ(pieces(r), std::vector<std::string>{"a\n"});
  EXPECT_EQ(pieces(r), std::vector<std::string>{});
  close_text(r);

  ScriptSource device;
  device.chunks = {"a\r\n", "", "b\r\n"};
  r = open_script(&device, TextKind::stream);
  EXPECT_EQ(pieces(r), std::vector<std::string>{"a\n"});
  EXPECT_EQ(pieces(r), std::vector<std::string>{"b\n"});
  close_text(r);
}

// A device that pauses after a CR has ended its text with that CR: the piece
// ends there, and an LF that comes later starts the next one.
TEST(ReadPiece, DevicePauseAfterCrEndsThePiece) {
  ScriptSource s;
  s.chunks = {"a\r", "", "\nb\r", "", "\r\n"};
  TextReader* r = open_script(&s, TextKind::stream);
  EXPECT_EQ(pieces(r), (std::vector<std::string>{"a\r", "\n", "b\r", "\n"}));
  close_text(r);
}

TEST(ReadPiece, DeviceIsNotReadAgainAfterItsMarker) {
  ScriptSource s;
  s.chunks = {"a\nb\x1ap\n", "more\n"};
  TextReader* r = open_script(&s, TextKind::stream);
  EXPECT_EQ(pieces(r), (std::vector<std::string>{"a\n", "b"}));
  const int reads = s.reads;
  EXPECT_EQ(pieces(r), std::vector<std::string>{});
  EXPECT_EQ(s.reads, reads);
  close_text(r);
}

TEST(ReadPiece, FailedReadEndsTheTextForGood) {
  struct {
    std::vector<std::string> chunks;
    int fail_at;
    std::vector<std::string> expected;
  } cases[] = {
      {{"abc\n"}, 0, {}},
      {{"a\nb", "c\n"}, 1, {"a\n"}},  // "b" was gathered, then lost
      {{"a\r", "\n"}, 1, {}},         // the held CR is lost too
  };
  for (const auto& c : cases) {
    ScriptSource s;
    s.chunks = c.chunks;
    s.fail_at = c.fail_at;
    TextReader* r = open_script(&s, TextKind::stream);
    EXPECT_EQ(pieces(r), c.expected);
    EXPECT_EQ(text_error(r), -5);
    EXPECT_EQ(pieces(r), std::vector<std::string>{});
    close_text(r);
  }
}

TEST(ReadPiece, BufferSizes) {
  ScriptSource s;
  s.chunks = {"ab\n"};
  TextReader* r = open_script(&s, TextKind::disk);
  char buffer[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(read_piece(r, buffer, 1), buffer);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(s.reads, 0);
  EXPECT_EQ(read_piece(r, buffer, 0), nullptr);
  EXPECT_EQ(text_error(r), TEXT_ERROR_BAD_SIZE);
  // The reader's own text, not some system error's that shares its code.
  EXPECT_STREQ(text_error_text(text_error(r)), "no room in the piece buffer");
  EXPECT_EQ(read_piece(r, buffer, 4), nullptr);  // the error state lasts
  close_text(r);

  ScriptSource t;
  r = open_script(&t, TextKind::disk);
  EXPECT_EQ(read_piece(r, buffer, -1), nullptr);
  EXPECT_EQ(text_error(r), TEXT_ERROR_BAD_SIZE);
  close_text(r);
}

// The open's error tells no memory (its failure end to end is a fault test)
// from every other outcome, which leaves it 0.
TEST(OpenText, ErrorIsNoMemoryAlone) {
  ScriptSource s;
  int error = -1;
  TextReader* r = open_text_source(script_source(&s), TextKind::disk, &error);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(error, 0);
  close_text(r);
  for (const char* name : {"", ",q.qtx", "surely-missing.qtx"}) {
    SCOPED_TRACE(std::string("name '") + name + "'");
    error = -1;
    EXPECT_EQ(open_text(name, &error), nullptr);
    EXPECT_EQ(error, 0);
  }
  EXPECT_STREQ(text_error_text(TEXT_ERROR_NO_MEMORY), std::strerror(ENOMEM));
}

// With a block full of short lines, where a piece takes the quickest way:
// the error state still holds, and bytes left in the block from an earlier
// read are never taken for new ones.
TEST(ReadPiece, ShortLinesInAFullBlock) {
  std::string lines;
  while (lines.size() < 4096) lines += repeat('x', 63) + "\n";
  ScriptSource s;
  s.chunks = {lines, "", repeat('z', 63) + "\n" + repeat('y', 63)};
  TextReader* r = open_script(&s, TextKind::stream);
  EXPECT_EQ(pieces(r), std::vector<std::string>(64, repeat('x', 63) + "\n"));
  // Right after the y's, the block still holds an LF of the first read.
  EXPECT_EQ(pieces(r), (std::vector<std::string>{repeat('z', 63) + "\n", repeat('y', 63)}));
  close_text(r);

  ScriptSource t;
  t.chunks = {lines};
  r = open_script(&t, TextKind::disk);
  char buffer[PIECE_BUFFER_SIZE];
  ASSERT_NE(read_piece(r, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(read_piece(r, buffer, 0), nullptr);
  EXPECT_EQ(read_piece(r, buffer, sizeof buffer), nullptr);
  close_text(r);
}

// Lines of every length up to 40 among empty lines, where most pieces are
// one LF and a block counts as dense with them: each line whole, its CR LF
// one LF, whatever its length against a copy sized for empty lines.
TEST(ReadPiece, LinesAmongEmptyOnesInADenseBlock) {
  for (const char* line_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(line_end[0] == '\r' ? "CR LF" : "LF");
    std::string text;
    std::vector<std::string> expected;
    for (size_t length = 1; length <= 40; ++length) {
      for (int k = 0; k < 20; ++k) {
        text += line_end;
        expected.push_back("\n");
      }
      std::string line;
      for (size_t k = 0; k < length; ++k) line += static_cast<char>('a' + (length + k) % 26);
      text += line + line_end;
      expected.push_back(line + "\n");
    }
    ScriptSource s;
    s.chunks = {text};
    TextReader* r = open_script(&s, TextKind::disk);
    EXPECT_EQ(pieces(r), expected);
    close_text(r);
  }
}

int failing_close(void* context) {
  static_cast<ScriptSource*>(context)->closed = true;
  return -9;
}

// The close's own code comes back, not a read's, and the reader is freed all
// the same: a leak-checking build reports it otherwise.
TEST(CloseText, FailedCloseYieldsItsCodeAndFreesTheReader) {
  struct {
    const char* name;
    int fail_at;
    std::vector<std::string> expected;
  } cases[] = {
      {"after the whole text", -1, {"a\n", "\n"}},
      {"after a failed read", 1, {"a\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptSource s;
    s.chunks = {"a\r\n", "\r\n"};
    s.fail_at = c.fail_at;
    TextReader* r = open_text_source(ByteSource{&s, script_read, failing_close}, TextKind::disk);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(pieces(r), c.expected);
    EXPECT_EQ(close_text(r), -9);
    EXPECT_TRUE(s.closed);
  }
}

// Reference for files without 0x1A: translate CR LF first, then cut after
// each LF or when size - 1 characters are gathered.
std::vector<std::string> expected_pieces(const std::string& bytes, int size) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) text += bytes[i];
  std::vector<std::string> out;
  std::string piece;
  for (char c : text) {
    piece += c;
    if (c == '\n' || static_cast<int>(piece.size()) == size - 1) {
      out.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

// Lines of every length up to past a piece, each ended by CR LF and by LF
// alone, so that the LF, and a CR before it, fall at every place of the
// reader's wide copy and of the piece.
TEST(ReadPiece, LinesOfEveryLengthAndBufferSize) {
  std::string bytes;
  for (int length = 0; length <= 420; ++length) {
    for (const char* end : {"\r\n", "\n"}) {
      for (int i = 0; i < length; ++i) bytes += static_cast<char>(i % 7 == 3 ? '\r' : 'a' + i % 26);
      bytes += end;
    }
  }
  for (int size : {200, 2, 33, 64, 65, 100}) {
    for (size_t first_read : {4096, 37}) {
      SCOPED_TRACE("size " + std::to_string(size) + ", reads of " + std::to_string(first_read));
      ScriptSource s;
      s.chunks = in_steps(bytes, {first_read});
      TextReader* r = open_script(&s, TextKind::disk);
      EXPECT_EQ(pieces(r, size, 1000000), expected_pieces(bytes, size));
      close_text(r);
    }
  }
}

}  // namespace
