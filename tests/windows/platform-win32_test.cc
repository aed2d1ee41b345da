// SPDX-License-Identifier: MIT
// open_text over the real Win32 layer.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "messages.h"
#include "platform.h"
#include "temp_dir.h"
#include "text_reader.h"

int console_event_message(DWORD event);  // platform-win32.cc

namespace {

// Every piece up to the end of the text, each followed by '|', and "(error)"
// when the text ended by a failed read; closes the reader.
std::string read_to_the_end(TextReader* r) {
  std::string result;
  char buffer[PIECE_BUFFER_SIZE];
  while (const char* piece = read_piece(r, buffer, sizeof buffer))
    result += std::string(piece, static_cast<size_t>(piece_length(r))) + "|";
  if (text_error(r) != 0) result += "(error)";
  EXPECT_EQ(close_text(r), 0);
  return result;
}

// The pieces of the named file; "(none)" when it does not open.
std::string pieces_of(const char* name) {
  TextReader* r = open_text(name);
  return r == nullptr ? "(none)" : read_to_the_end(r);
}

class OpenText : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.create());
    dir_.write("q.qtx", "a\r\n\r\n");
  }
  TempDir dir_;
};

TEST_F(OpenText, NamesAreTrimmedAndChecked) {
  const std::string absolute = dir_.path() + "\\q.qtx";
  struct {
    std::string name;
    const char* pieces;
  } cases[] = {
      {"q.qtx", "a\n|\n|"},
      {" \t\v\f\r\nq.qtx \t\r\n", "a\n|\n|"},
      {absolute, "a\n|\n|"},
      {"./q.qtx", "a\n|\n|"},
      // Windows folds ".." away before it opens anything, so we do as well.
      {"missing\\..\\q.qtx", "a\n|\n|"},
      {"", "(none)"},
      {" \t ", "(none)"},
      {",q.qtx", "(none)"},
      {"  ,q.qtx", "(none)"},
      {"missing.qtx", "(none)"},
      {".", "(none)"},  // a directory
      {std::string(MAX_PATH, 'x'), "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    EXPECT_EQ(pieces_of(c.name.c_str()), c.pieces);
  }
}

TEST_F(OpenText, FullPathsUpToThePlatformLimit) {
  // Nested directories so that no single name is too long for the file system.
  std::string relative;
  std::string full = dir_.path();
  while (full.size() + 1 + 100 < MAX_PATH - 1) {
    const std::string part(100 - 1, 'd');
    relative += part + "\\";
    full += "\\" + part;
    ASSERT_TRUE(CreateDirectoryA(full.c_str(), nullptr)) << full;
  }
  // A full path of MAX_PATH - 1 characters fits, one more does not.
  const size_t room = MAX_PATH - 1 - full.size() - 1;
  const std::string fits = relative + std::string(room, 'f');
  const std::string too_long = relative + std::string(room + 1, 'f');
  dir_.write(fits, "\n");
  dir_.write(too_long, "\n");
  ASSERT_EQ(dir_.path().size() + 1 + fits.size(), static_cast<size_t>(MAX_PATH - 1));
  EXPECT_EQ(pieces_of(fits.c_str()), "\n|");
  EXPECT_EQ(pieces_of(too_long.c_str()), "(none)");
}

TEST_F(OpenText, RefusedWhileAnotherOpenerMayWrite) {
  HANDLE writer = CreateFileA("q.qtx", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(pieces_of("q.qtx"), "(none)");
  CloseHandle(writer);
  EXPECT_EQ(pieces_of("q.qtx"), "a\n|\n|");
}

TEST_F(OpenText, KeepsWritersOutButLetsReadersIn) {
  // A reader that would let writers in: only our handle keeps them out.
  HANDLE before = CreateFileA("q.qtx", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(before, INVALID_HANDLE_VALUE);
  TextReader* r = open_text("q.qtx");
  ASSERT_NE(r, nullptr);
  HANDLE writer = CreateFileA("q.qtx", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_EQ(close_text(r), 0);
  CloseHandle(before);
}

TEST_F(OpenText, MarkerRuleFollowsTheKindOfFile) {
  dir_.write("marked.qtx", "a\n\x1a");
  EXPECT_EQ(pieces_of("marked.qtx"), "a\n|");
  // NUL is a character device: no text, and no error.
  EXPECT_EQ(pieces_of("NUL"), "");
}

// A named pipe that has sent `bytes`, its server end still open or closed.
std::string pieces_of_pipe(const std::string& bytes, bool keep_open) {
  const std::string name = "\\\\.\\pipe\\saytally-test-" + std::to_string(GetCurrentProcessId());
  HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096,
                                   4096, 0, nullptr);
  EXPECT_NE(server, INVALID_HANDLE_VALUE);
  TextReader* r = open_text(name.c_str());
  if (r == nullptr) {
    CloseHandle(server);
    return "(none)";
  }
  DWORD put = 0;
  WriteFile(server, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  if (!keep_open) CloseHandle(server);
  const std::string result = read_to_the_end(r);
  if (keep_open) CloseHandle(server);
  return result;
}

TEST(OpenPipe, MarkerEndsTheTextOfAPipe) {
  EXPECT_EQ(pieces_of_pipe("a\r\nb\x1ap\r\n", true), "a\n|b|");
}

TEST(OpenPipe, AWriterThatLeavesEndsTheTextWithoutAnError) {
  EXPECT_EQ(pieces_of_pipe("a\r\n\r\nb", false), "a\n|\n|b|");
}

TEST(ConsoleEvents, MapToTheirMessages) {
  EXPECT_EQ(console_event_message(CTRL_C_EVENT), MESSAGE_CTRL_C);
  EXPECT_EQ(console_event_message(CTRL_BREAK_EVENT), MESSAGE_CTRL_BREAK);
  EXPECT_EQ(console_event_message(CTRL_CLOSE_EVENT), MESSAGE_ENDED);
  EXPECT_EQ(console_event_message(CTRL_LOGOFF_EVENT), MESSAGE_ENDED);
  EXPECT_EQ(console_event_message(CTRL_SHUTDOWN_EVENT), MESSAGE_ENDED);
  EXPECT_EQ(console_event_message(42), 0);
}

TEST(ErrorText, IsOneLineOfTheSystemsText) {
  const std::string denied = platform_error_text(-ERROR_ACCESS_DENIED);
  EXPECT_FALSE(denied.empty());
  EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << denied;
  EXPECT_EQ(std::string(platform_error_text(-0x7ffffff0)), "Windows error 2147483632");
}

}  // namespace
