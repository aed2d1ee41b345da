// SPDX-License-Identifier: MIT
// open_text over the real Win32 layer.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "pieces_of.h"
#include "platform.h"
#include "temp_dir.h"
#include "text_reader.h"

// platform-win32.cc
bool console_event_interruption(DWORD event, Interruption* what);
struct OpenedFileCalls {
  DWORD(WINAPI* get_file_type)(HANDLE file);
  BOOL(WINAPI* set_file_pointer)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD from);
};
extern OpenedFileCalls opened_file_calls;

namespace {

class OpenTextWin32 : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.create());
    dir_.write("q.qtx", "a\r\n\r\n");
  }
  TempDir dir_;
};

// The rules every platform shares are in open_text_test.cc.

TEST_F(OpenTextWin32, FullPathsUpToThePlatformLimit) {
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

// The limit counts UTF-16 units, not the bytes of the UTF-8 name: a name of
// two-byte letters fits up to the same length, one of four-byte letters (two
// units each) up to half of it.
TEST_F(OpenTextWin32, FullPathLimitCountsUtf16Units) {
  const size_t room = MAX_PATH - 1 - dir_.path().size() - 1;
  ASSERT_LT(room, 250u);
  std::wstring dir = L"\\\\?\\";
  for (char c : dir_.path()) dir += static_cast<wchar_t>(c);
  const struct {
    std::wstring letter;
    size_t units;
  } cases[] = {{L"\u0436", 1}, {L"\U0001F600", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    // A folder first: the file system below Wine may count the UTF-8 bytes
    // of each name against a limit of its own.
    std::wstring fits;
    while (fits.size() < 100) fits += c.letter;
    ASSERT_TRUE(CreateDirectoryW((dir + L"\\" + fits).c_str(), nullptr)) << GetLastError();
    fits += L"\\";
    while (fits.size() + c.units <= room) fits += c.letter;
    for (const std::wstring& name : {fits, fits + c.letter}) {
      HANDLE file = CreateFileW((dir + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
      CloseHandle(file);
      std::string utf8(name.size() * 3, '\0');
      utf8.resize(static_cast<size_t>(
          WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr)));
      EXPECT_EQ(pieces_of(utf8.c_str()), name.size() <= room ? "" : "(none)") << name.size();
    }
  }
}

TEST_F(OpenTextWin32, RefusedWhileAnotherOpenerMayWrite) {
  HANDLE writer = CreateFileA("q.qtx", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(pieces_of("q.qtx"), "(none)");
  CloseHandle(writer);
  EXPECT_EQ(pieces_of("q.qtx"), "a\n|\n|");
}

TEST_F(OpenTextWin32, KeepsWritersOutButLetsReadersIn) {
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

// The calls after a file's open, failing as `error` says (or, for 0, failing
// without setting any error).
template <DWORD error>
DWORD WINAPI type_fails(HANDLE) {
  SetLastError(error);
  return FILE_TYPE_UNKNOWN;
}

DWORD WINAPI type_unknown(HANDLE) {
  return FILE_TYPE_UNKNOWN;
}

template <DWORD error>
BOOL WINAPI seek_fails(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD) {
  SetLastError(error);
  return FALSE;
}

// A file that opened but whose next call failed is a failed read: its error
// code, negative whatever GetLastError held, and the file closed again. A
// handle of no known type is no failure: a stream.
TEST_F(OpenTextWin32, ACallAfterTheOpenThatFailsIsAnError) {
  const OpenedFileCalls real = opened_file_calls;
  const struct {
    const char* label;
    OpenedFileCalls calls;
    int error;
    const char* pieces;
  } cases[] = {
      {"type fails",
       {type_fails<ERROR_INVALID_HANDLE>, SetFilePointerEx},
       -ERROR_INVALID_HANDLE,
       nullptr},
      {"seek fails", {GetFileType, seek_fails<ERROR_CRC>}, -ERROR_CRC, nullptr},
      {"seek fails with an HRESULT", {GetFileType, seek_fails<0x80070017>}, INT_MIN, nullptr},
      {"seek fails and sets no error", {GetFileType, seek_fails<NO_ERROR>}, INT_MIN, nullptr},
      {"type unknown", {type_unknown, seek_fails<ERROR_CRC>}, 0, "a\n|\n|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    opened_file_calls = c.calls;
    int error = 1;
    TextReader* r = open_text("q.qtx", &error);
    opened_file_calls = real;
    EXPECT_EQ(error, c.error);
    if (c.pieces == nullptr) {
      EXPECT_EQ(r, nullptr);
      // Not held: a writer may open it.
      HANDLE writer = CreateFileA("q.qtx", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
      EXPECT_NE(writer, INVALID_HANDLE_VALUE);
      if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(read_to_the_end(r), c.pieces);
    }
  }
}

TEST_F(OpenTextWin32, MarkerRuleFollowsTheKindOfFile) {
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

TEST(ConsoleEvents, MapToWhatHappened) {
  struct {
    DWORD event;
    bool caught;
    Interruption what;
  } cases[] = {
      {CTRL_C_EVENT, true, Interruption::ctrl_c},
      {CTRL_BREAK_EVENT, true, Interruption::quit_key},
      {CTRL_CLOSE_EVENT, true, Interruption::ended},
      {CTRL_LOGOFF_EVENT, true, Interruption::ended},
      {CTRL_SHUTDOWN_EVENT, true, Interruption::ended},
      {42, false, Interruption::ended},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    Interruption what = Interruption::ended;
    EXPECT_EQ(console_event_interruption(c.event, &what), c.caught);
    EXPECT_EQ(what, c.what);
  }
}

TEST(ErrorText, IsOneLineOfTheSystemsText) {
  const std::string denied = platform_error_text(-ERROR_ACCESS_DENIED);
  EXPECT_FALSE(denied.empty());
  EXPECT_EQ(denied.find_first_of("\r\n"), std::string::npos) << denied;
  // Numbers the system has no text for, up to the largest code an int holds;
  // INT_MIN stands for those that fit none.
  EXPECT_EQ(std::string(platform_error_text(-0x7ffffff0)), "Windows error 2147483632");
  EXPECT_EQ(std::string(platform_error_text(-INT_MAX)), "Windows error 2147483647");
  EXPECT_EQ(std::string(platform_error_text(INT_MIN)), "unknown Windows error");
}

}  // namespace
