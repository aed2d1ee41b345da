// SPDX-License-Identifier: MIT
// saytally.exe run as a child process, next to other processes on its file.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "interruption_texts.h"
#include "platform.h"
#include "temp_dir.h"

namespace {

std::wstring wide(const std::string& utf8) {
  std::wstring text(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(length));
  return text;
}

struct ChildRun {
  std::string out;
  std::string err;
  DWORD status = 0xFFFFFFFF;
};

HANDLE inheritable_pipe(HANDLE* read_end) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (!CreatePipe(read_end, &write_end, &inherited, 1 << 16)) return nullptr;
  SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
  return write_end;
}

std::string read_all(HANDLE pipe) {
  std::string bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(pipe);
  return bytes;
}

// Runs `command` with standard output and error on `out` and `err`;
// `while_running` runs meanwhile. Yields the exit status once it has ended.
template <typename Action>
DWORD run_to_end(std::wstring command, HANDLE out, HANDLE err, DWORD flags, Action while_running) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags,
                                      nullptr, nullptr, &startup, &process);
  EXPECT_TRUE(started) << GetLastError();
  DWORD status = 0xFFFFFFFF;
  if (started) {
    while_running(process);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return status;
}

// Runs `program` with `arguments`, its standard output and error on pipes (on
// one pipe, in `out`, when `one_pipe`); `while_running` runs meanwhile.
// `program` and `arguments` are UTF-8, or UTF-16 where a test needs what UTF-8
// cannot hold.
template <typename Action>
ChildRun run_child(const std::wstring& program, const std::wstring& arguments, DWORD flags,
                   bool one_pipe, Action while_running) {
  ChildRun run;
  HANDLE out_read = nullptr;
  HANDLE err_read = nullptr;
  HANDLE out_write = inheritable_pipe(&out_read);
  HANDLE err_write = one_pipe ? out_write : inheritable_pipe(&err_read);
  // Our write ends close once the child holds its own, so that the pipes
  // end with the child. The output is small enough for them: read once it
  // has ended.
  bool closed = false;
  const auto close_write_ends = [&] {
    if (closed) return;
    CloseHandle(out_write);
    if (!one_pipe) CloseHandle(err_write);
    closed = true;
  };
  run.status = run_to_end(L"\"" + program + L"\" " + arguments, out_write, err_write, flags,
                          [&](const PROCESS_INFORMATION& process) {
                            close_write_ends();
                            while_running(process);
                          });
  close_write_ends();
  run.out = read_all(out_read);
  if (!one_pipe) run.err = read_all(err_read);
  return run;
}

template <typename Action>
ChildRun run_child(const std::string& program, const std::string& arguments, DWORD flags,
                   bool one_pipe, Action while_running) {
  return run_child(wide(program), wide(arguments), flags, one_pipe, while_running);
}

template <typename Action>
ChildRun run_saytally(const std::string& arguments, DWORD flags, Action while_running) {
  return run_child(SAYTALLY_EXE, arguments, flags, false, while_running);
}

ChildRun run_saytally(const std::wstring& arguments) {
  return run_child(wide(SAYTALLY_EXE), arguments, 0, false, [](const PROCESS_INFORMATION&) {});
}

ChildRun run_saytally(const std::string& arguments) {
  return run_saytally(wide(arguments));
}

// Set where the tests run on a console (under Wine: a terminal), so that a
// console event that cannot be delivered is a failure, not a skip.
bool console_expected() {
  return GetEnvironmentVariableA("SAYTALLY_EXPECT_CONSOLE", nullptr, 0) > 0;
}

// A test that sends Ctrl-C is skipped at once where there is no console to
// send it on, rather than after the run it would interrupt.
#define SKIP_WITHOUT_CONSOLE()                                                     \
  do {                                                                             \
    DWORD ids[1];                                                                  \
    if (GetConsoleProcessList(ids, 1) == 0 && !console_expected())                 \
      GTEST_SKIP() << "no console to deliver Ctrl-C to (Wine without a terminal)"; \
  } while (0)

// Sends Ctrl-C to every process on our console but ourselves, `times` times
// `apart` ms apart; `meanwhile` runs just after the last.
template <typename Meanwhile>
bool send_ctrl_c(int times, DWORD apart, Meanwhile meanwhile) {
  SetConsoleCtrlHandler(nullptr, TRUE);
  bool delivered = true;
  for (int i = 0; i < times && delivered; ++i) {
    if (i > 0) Sleep(apart);
    delivered = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  }
  meanwhile();
  // Ours come on threads of their own: let them pass before we take Ctrl-C again.
  Sleep(100);
  SetConsoleCtrlHandler(nullptr, FALSE);
  return delivered;
}

bool send_ctrl_c(int times = 1, DWORD apart = 0) {
  return send_ctrl_c(times, apart, [] {});
}

TEST(SaytallyExe, ReportsNoQuotesWhileAnotherProcessMayWriteTheFile) {
  TempDir dir;
  ASSERT_TRUE(dir.create());
  dir.write("q.qtx", "A\r\n\r\nB\r\nE\r\n\r\n");
  HANDLE writer = CreateFileA("q.qtx", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  ChildRun held = run_saytally("q.qtx");
  EXPECT_EQ(held.out, "\r\nq.qtx has 0 quotes.\r\n");
  EXPECT_EQ(held.err, "");
  EXPECT_EQ(held.status, 0u);

  CloseHandle(writer);
  ChildRun unheld = run_saytally("q.qtx");
  EXPECT_EQ(unheld.out, "\r\nq.qtx has 2 quotes.\r\n");
  EXPECT_EQ(unheld.err, "");
  EXPECT_EQ(unheld.status, 0u);
}

TEST(SaytallyExe, EchoesTheArgumentAsTheRuntimeSplitsIt) {
  TempDir dir;
  ASSERT_TRUE(dir.create());
  dir.write("my quotes.qtx", "\r\n");
  ChildRun run = run_saytally("\"my quotes.qtx\" ignored");
  EXPECT_EQ(run.out, "\r\nmy quotes.qtx has 1 quotes.\r\n");
  EXPECT_EQ(run.status, 0u);
}

// Standard output that takes nothing (none at all, or a pipe whose reader
// has gone) changes nothing else: no message, status 0.
TEST(SaytallyExe, StandardOutputThatTakesNothingIsNoFailure) {
  TempDir dir;
  ASSERT_TRUE(dir.create());
  dir.write("q.qtx", "\r\n\r\n");
  HANDLE err_read = nullptr;
  HANDLE err_write = inheritable_pipe(&err_read);
  HANDLE gone_read = nullptr;
  HANDLE gone = inheritable_pipe(&gone_read);
  CloseHandle(gone_read);
  for (HANDLE out : {HANDLE{nullptr}, gone}) {
    SCOPED_TRACE(out == nullptr ? "none" : "reader gone");
    const DWORD status = run_to_end(L"\"" + wide(SAYTALLY_EXE) + L"\" q.qtx", out, err_write, 0,
                                    [](const PROCESS_INFORMATION&) {});
    EXPECT_EQ(status, 0u);
  }
  CloseHandle(gone);
  CloseHandle(err_write);
  EXPECT_EQ(read_all(err_read), "");
}

// Wine cannot make a file whose name holds an unpaired surrogate: a decoy of
// the nearest UTF-8 name stands in for the file that must not be opened.
TEST(SaytallyExe, ANameThatUtf8CannotCarryOpensNoFile) {
  TempDir dir;
  ASSERT_TRUE(dir.create());
  HANDLE decoy = CreateFileW(L"x\uFFFD.qtx", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(decoy, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(decoy, "\r\n\r\n", 4, &put, nullptr);
  CloseHandle(decoy);
  ChildRun run = run_saytally(std::wstring(L"x\xD800.qtx"));
  EXPECT_EQ(run.out, "\r\nx\xEF\xBF\xBD.qtx has 0 quotes.\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0u);
}

// A \\?\ name is the file of exactly that name, up to the system's own long
// limit; other names are folded first, and only their full path is bounded.
// Each decoy holds a count that shows which file a folded name would open.
TEST(SaytallyExe, LongFormNamesOpenExactlyAndOthersAsFolded) {
  TempDir dir;
  ASSERT_TRUE(dir.create());
  ASSERT_TRUE(dir.write("x.qtx.", "\r\n"));
  ASSERT_TRUE(dir.write("x.qtx ..", "\r\n\r\n\r\n\r\n"));
  ASSERT_TRUE(dir.write("x.qtx", "\r\n\r\n\r\n\r\n\r\n"));
  ASSERT_TRUE(dir.make_dir("a"));
  const std::string exact = "\\\\?\\" + dir.path() + "\\";

  // Folders of 99 letters, so that no single name is too long for the file system.
  std::string deep;
  while (wide(exact + deep).size() + 100 + 50 < 4 + 300) deep += std::string(99, 'd') + "\\";
  ASSERT_TRUE(dir.make_dir(deep));
  const std::string long_name =
      exact + deep + std::string(4 + 300 - wide(exact + deep).size(), 'f');
  ASSERT_EQ(wide(long_name).size(), 4u + 300u);
  ASSERT_TRUE(dir.write(long_name.substr(exact.size()), "\r\n\r\n\r\n"));

  std::string folding;
  for (int i = 0; i < 60; ++i) folding += "a\\..\\";
  folding += "folds.qtx";
  ASSERT_EQ(folding.size(), 309u);
  ASSERT_TRUE(dir.write("folds.qtx", "\r\n\r\n"));

  const struct {
    const char* label;
    std::string name;
    int quotes;
  } cases[] = {
      {"trailing dot kept", exact + "x.qtx.", 1},
      {"a plain name drops it", "x.qtx.", 5},
      {"blank and dots kept", exact + "x.qtx ..", 4},
      // The system refuses ".." in a name it takes as it is.
      {"no folding of ..", exact + "a\\..\\x.qtx", 0},
      {"300 units after \\\\?\\", long_name, 3},
      {"309 units folding to a short path", folding, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ChildRun run = run_saytally("\"" + c.name + "\"");
    EXPECT_EQ(run.out, "\r\n" + c.name + " has " + std::to_string(c.quotes) + " quotes.\r\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0u);
  }
}

// On a console the report reads right whatever its code page: the console is
// given UTF-16. The long name's euro signs, three bytes each in UTF-8, are cut
// by the output buffer inside one.
TEST(SaytallyExe, ConsoleShowsNamesOfAnyScript) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE screen =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen == INVALID_HANDLE_VALUE && !console_expected())
    GTEST_SKIP() << "no console to write to (Wine without a terminal)";
  ASSERT_NE(screen, INVALID_HANDLE_VALUE) << GetLastError();
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info)) << GetLastError();
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  const UINT code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(437);
  const std::wstring names[] = {L"caf\u00E9 \u0436 \u65E5\u672C \U0001F600.qtx",
                                L"x" + std::wstring(1400, L'\u20AC')};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(name.size());
    ASSERT_LT(name.size() + 20, cells - info.dwSize.X);
    DWORD written = 0;
    FillConsoleOutputCharacterW(screen, L' ', cells, COORD{0, 0}, &written);
    SetConsoleCursorPosition(screen, COORD{0, 0});
    const DWORD status = run_to_end(L"\"" + wide(SAYTALLY_EXE) + L"\" \"" + name + L"\"", screen,
                                    screen, 0, [](const PROCESS_INFORMATION&) {});
    EXPECT_EQ(status, 0u);
    // The report's line comes after the empty one; a long one wraps on.
    const std::wstring expected = name + L" has 0 quotes.";
    std::wstring shown(expected.size() + 1, L'\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 1},
                                &got);
    shown.resize(got);
    EXPECT_TRUE(shown == expected + L" ") << "shown: " << shown.size() << " characters";
  }
  SetConsoleOutputCP(code_page);
  CloseHandle(screen);
}

// A pipe that saytally.exe reads, kept open so that the run waits for more.
class PipeFeed {
 public:
  PipeFeed()
      : name_("\\\\.\\pipe\\saytally-feed-" + std::to_string(GetCurrentProcessId())),
        server_(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                 0, nullptr)) {}
  ~PipeFeed() { end(); }
  const std::string& name() const { return name_; }
  // Waits for the reader and sends it the start of a quote file, and the
  // file's end where `then_end`.
  void feed(bool then_end = false) {
    ConnectNamedPipe(server_, nullptr);
    DWORD put = 0;
    WriteFile(server_, "a\r\n\r\n", 5, &put, nullptr);
    if (then_end) end();
    // Time for saytally.exe to count that and wait for more, or report.
    Sleep(500);
  }

 private:
  void end() {
    if (server_ != INVALID_HANDLE_VALUE) CloseHandle(server_);
    server_ = INVALID_HANDLE_VALUE;
  }

  std::string name_;
  HANDLE server_;
};

// Where Wine gives no console, an event that cannot be delivered skips the
// test; elsewhere it fails it.
#define SKIP_OR_EXPECT_DELIVERED(delivered)                                        \
  do {                                                                             \
    if (!(delivered) && !console_expected())                                       \
      GTEST_SKIP() << "no console to deliver Ctrl-C to (Wine without a terminal)"; \
    EXPECT_TRUE(delivered) << GetLastError();                                      \
  } while (0)

// Runs `program` reading a pipe that stays open, and sends it `times` Ctrl-C,
// `apart` ms apart, once it waits for more.
ChildRun interrupt_with_ctrl_c(const std::wstring& program, bool* delivered, int times = 1,
                               DWORD apart = 0) {
  PipeFeed pipe;
  return run_child(program, wide(pipe.name()), 0, false, [&](const PROCESS_INFORMATION& process) {
    pipe.feed();
    *delivered = send_ctrl_c(times, apart);
    if (!*delivered) TerminateProcess(process.hProcess, 0);
  });
}

ChildRun interrupt_with_ctrl_c(const std::string& program, bool* delivered, int times = 1,
                               DWORD apart = 0) {
  return interrupt_with_ctrl_c(wide(program), delivered, times, apart);
}

TEST(SaytallyExe, CtrlCEndsTheRunWithItsMessage) {
  SKIP_WITHOUT_CONSOLE();
  bool delivered = false;
  ChildRun run = interrupt_with_ctrl_c(SAYTALLY_EXE, &delivered);
  SKIP_OR_EXPECT_DELIVERED(delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(CTRL_C_TEXT) + "\r\n");
  EXPECT_EQ(run.status, 99u);
}

// Ctrl-C cuts short a read from the console itself.
TEST(SaytallyExe, CtrlCWhileReadingTheConsole) {
  SKIP_WITHOUT_CONSOLE();
  bool delivered = false;
  ChildRun run = run_saytally("CONIN$", 0, [&](const PROCESS_INFORMATION& process) {
    Sleep(500);
    delivered = send_ctrl_c();
    if (!delivered) TerminateProcess(process.hProcess, 0);
  });
  SKIP_OR_EXPECT_DELIVERED(delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(CTRL_C_TEXT) + "\r\n");
  EXPECT_EQ(run.status, 99u);
}

// A copy of saytally.exe finds its message file beside its own bin folder,
// wherever that copy lies.
TEST(SaytallyExe, CopyUsesTheMessageFileBesideIt) {
  SKIP_WITHOUT_CONSOLE();
  const std::string lookup_error = LOOKUP_ERROR_TEXT;
  enum class Form { none, file, directory };
  const struct {
    const char* label;
    Form form;
    std::string contents;
    std::string err;
  } cases[] = {
      {"no message file", Form::none, "", std::string(NO_MESSAGE_FILE_TEXT) + "\r\n"},
      {"fixture text", Form::file, "SAYTALLY MESSAGES 1\r\n108 Fixture: Ctrl-C seen.\r\n",
       "Fixture: Ctrl-C seen.\r\n"},
      {"number not in the file", Form::file, "SAYTALLY MESSAGES 1\n107 Only Ctrl-Break.\n",
       std::string(NO_SUCH_MESSAGE_TEXT) + "\r\n"},
      {"directory in its place", Form::directory, "", lookup_error + "(2)\r\n\r\n"},
      {"wrong first line", Form::file, "SAYTALLY MESSAGES 2\n108 Ctrl-C.\n",
       lookup_error + "(3)\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_TRUE(dir.create());
    ASSERT_TRUE(CreateDirectoryA("bin", nullptr));
    const std::string copy = dir.path() + "\\bin\\saytally.exe";
    ASSERT_TRUE(CopyFileA(SAYTALLY_EXE, copy.c_str(), TRUE)) << GetLastError();
    if (c.form != Form::none) {
      ASSERT_TRUE(CreateDirectoryA("share", nullptr));
      ASSERT_TRUE(CreateDirectoryA("share\\saytally", nullptr));
    }
    if (c.form == Form::file) dir.write("share\\saytally\\saytally.msg", c.contents);
    if (c.form == Form::directory) {
      ASSERT_TRUE(CreateDirectoryA("share\\saytally\\saytally.msg", nullptr));
    }
    bool delivered = false;
    ChildRun run = interrupt_with_ctrl_c(copy, &delivered);
    SKIP_OR_EXPECT_DELIVERED(delivered);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 99u);
  }
}

// Installed under a folder whose name no ANSI code page holds.
TEST(SaytallyExe, CopyUnderAFolderOfAnyScriptFindsItsMessageFile) {
  SKIP_WITHOUT_CONSOLE();
  TempDir dir;
  ASSERT_TRUE(dir.create());
  const std::wstring root = L"\u043F\u0440\u043E\u0433 \u65E5\U0001F600";
  for (const wchar_t* sub : {L"", L"\\bin", L"\\share", L"\\share\\saytally"})
    ASSERT_TRUE(CreateDirectoryW((root + sub).c_str(), nullptr)) << GetLastError();
  HANDLE file = CreateFileW((root + L"\\share\\saytally\\saytally.msg").c_str(), GENERIC_WRITE, 0,
                            nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string text = "SAYTALLY MESSAGES 1\r\n108 Fixture: Ctrl-C seen.\r\n";
  DWORD put = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
  CloseHandle(file);
  const std::wstring copy = wide(dir.path()) + L"\\" + root + L"\\bin\\saytally.exe";
  ASSERT_TRUE(CopyFileW(wide(SAYTALLY_EXE).c_str(), copy.c_str(), TRUE)) << GetLastError();
  bool delivered = false;
  ChildRun run = interrupt_with_ctrl_c(copy, &delivered);
  SKIP_OR_EXPECT_DELIVERED(delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Fixture: Ctrl-C seen.\r\n");
  EXPECT_EQ(run.status, 99u);
}

// The child writes to standard output without pause, and its handler takes
// its time over its message: from the moment the handler begins, nothing more
// may come from the main thread.
TEST(Interruption, NothingReachesStandardOutputAfterIt) {
  SKIP_WITHOUT_CONSOLE();
  bool delivered = false;
  ChildRun run =
      run_child(INTERRUPT_CHILD_EXE, "", 0, true, [&](const PROCESS_INFORMATION& process) {
        Sleep(500);
        delivered = send_ctrl_c();
        if (!delivered) TerminateProcess(process.hProcess, 0);
      });
  SKIP_OR_EXPECT_DELIVERED(delivered);
  const std::string message = "<stopped\r\n";
  ASSERT_GE(run.out.size(), message.size());
  EXPECT_EQ(run.out.substr(run.out.size() - message.size()), message);
  EXPECT_EQ(run.out.find_first_not_of('x'), run.out.size() - message.size());
  EXPECT_EQ(run.status, 99u);
}

// A pipe for a child's standard output or error that nobody reads while the
// child runs, with `room` bytes left in it; read once the child has ended.
class StalledPipe {
 public:
  explicit StalledPipe(DWORD room) {
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    EXPECT_TRUE(CreatePipe(&read_, &write_, &inherited, CAPACITY)) << GetLastError();
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    const std::string fill(CAPACITY - room, 'f');
    DWORD put = 0;
    EXPECT_TRUE(fill.empty() ||
                WriteFile(write_, fill.data(), static_cast<DWORD>(fill.size()), &put, nullptr));
  }
  ~StalledPipe() {
    close_write_end();
    CloseHandle(read_);
  }
  HANDLE write_end() const { return write_; }
  // Reads `bytes` of what fills it, making room.
  void drain(DWORD bytes) {
    std::string chunk(bytes, '\0');
    DWORD got = 0;
    while (bytes > 0 && ReadFile(read_, chunk.data(), bytes, &got, nullptr) && got > 0)
      bytes -= got;
  }
  void close_write_end() {
    if (write_ != nullptr) CloseHandle(write_);
    write_ = nullptr;
  }
  // What the child wrote, without the bytes that filled the pipe.
  std::string written() {
    close_write_end();
    std::string bytes = read_all(read_);
    read_ = nullptr;
    return bytes.substr(bytes.find_first_not_of('f') == std::string::npos
                            ? bytes.size()
                            : bytes.find_first_not_of('f'));
  }

  static constexpr DWORD CAPACITY = 4096;

 private:
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

double seconds_now() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// An interrupted run of saytally.exe counting a pipe that sends it a quote:
// the pipe ends there when `feed_ends` (so that the run goes on to its
// report), else it stays open. `events` Ctrl-Cs follow, 300 ms apart.
struct Interrupted {
  bool delivered = false;
  DWORD status = 0xFFFFFFFF;
  std::string out;
  std::string err;
  double after_last_event = 0;  // seconds from the last Ctrl-C to the end
  double after_first_event = 0;
};

// A run that takes longer than this from its first event is taken as never
// ending by itself, and ended.
constexpr DWORD GIVE_UP_MS = 3 * INTERRUPTION_SECONDS * 1000;

template <typename Meanwhile>
Interrupted interrupt_stalled(StalledPipe* out, StalledPipe* err, bool feed_ends, int events,
                              Meanwhile after_last_event) {
  Interrupted result;
  PipeFeed feed;
  const std::wstring command = L"\"" + wide(SAYTALLY_EXE) + L"\" " + wide(feed.name());
  result.status =
      run_to_end(command, out->write_end(), err->write_end(), 0, [&](const PROCESS_INFORMATION& p) {
        out->close_write_end();
        err->close_write_end();
        feed.feed(feed_ends);
        double first = 0;
        double last = 0;
        for (int i = 0; i < events; ++i) {
          if (i > 0) Sleep(300);
          last = seconds_now();
          if (i == 0) first = last;
          result.delivered = i + 1 < events ? send_ctrl_c() : send_ctrl_c(1, 0, after_last_event);
          if (!result.delivered) break;
        }
        if (!result.delivered || WaitForSingleObject(p.hProcess, GIVE_UP_MS) != WAIT_OBJECT_0)
          TerminateProcess(p.hProcess, 0xDEAD);
        WaitForSingleObject(p.hProcess, INFINITE);
        result.after_last_event = seconds_now() - last;
        result.after_first_event = seconds_now() - first;
      });
  result.out = out->written();
  result.err = err->written();
  return result;
}

Interrupted interrupt_stalled(StalledPipe* out, StalledPipe* err, bool feed_ends, int events) {
  return interrupt_stalled(out, err, feed_ends, events, [] {});
}

// Ctrl-Cs in a burst while the message is looked up, in a message file
// whose long comment makes that take its time: one message all the same.
TEST(Interruption, BurstOfCtrlCGivesOneMessage) {
  SKIP_WITHOUT_CONSOLE();
  TempDir dir;
  ASSERT_TRUE(dir.create());
  for (const char* folder : {"bin", "share", "share\\saytally"})
    ASSERT_TRUE(CreateDirectoryA(folder, nullptr));
  const std::string copy = dir.path() + "\\bin\\saytally.exe";
  ASSERT_TRUE(CopyFileA(SAYTALLY_EXE, copy.c_str(), TRUE)) << GetLastError();
  ASSERT_TRUE(dir.write(
      "share\\saytally\\saytally.msg",
      "SAYTALLY MESSAGES 1\n# " + std::string(8 << 20, 'c') + "\n108 Fixture: Ctrl-C seen.\n"));
  bool delivered = false;
  ChildRun run = interrupt_with_ctrl_c(copy, &delivered, 50, 2);
  SKIP_OR_EXPECT_DELIVERED(delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Fixture: Ctrl-C seen.\r\n");
  EXPECT_EQ(run.status, 99u);
}

// The report waits on a full standard output: Ctrl-C's message goes to
// standard error all the same, at once.
TEST(Interruption, MessageDoesNotWaitBehindAFullStandardOutput) {
  SKIP_WITHOUT_CONSOLE();
  StalledPipe out(0);
  StalledPipe err(StalledPipe::CAPACITY);
  const Interrupted run = interrupt_stalled(&out, &err, true, 1);
  SKIP_OR_EXPECT_DELIVERED(run.delivered);
  EXPECT_EQ(run.err, std::string(CTRL_C_TEXT) + "\r\n");
  EXPECT_EQ(run.status, 99u);
  EXPECT_LT(run.after_last_event, 1.0);
}

// The message waits on a standard error with less room than it: a second
// Ctrl-C ends the run at once.
TEST(Interruption, SecondCtrlCEndsTheWaitForStandardError) {
  SKIP_WITHOUT_CONSOLE();
  StalledPipe out(StalledPipe::CAPACITY);
  StalledPipe err(16);
  const Interrupted run = interrupt_stalled(&out, &err, false, 2);
  SKIP_OR_EXPECT_DELIVERED(run.delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 99u);
  EXPECT_LT(run.after_last_event, 1.0);
}

// The message waits on a standard error with less room than it; a second
// Ctrl-C comes, and just after it the room: the message goes through whole,
// and the run ends with it.
TEST(Interruption, MessageThatGoesThroughJustAfterASecondCtrlCIsWhole) {
  SKIP_WITHOUT_CONSOLE();
  StalledPipe out(StalledPipe::CAPACITY);
  StalledPipe err(16);
  const Interrupted run = interrupt_stalled(&out, &err, false, 2, [&] {
    Sleep(20);
    err.drain(StalledPipe::CAPACITY - 16);
  });
  SKIP_OR_EXPECT_DELIVERED(run.delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(CTRL_C_TEXT) + "\r\n");
  EXPECT_EQ(run.status, 99u);
}

// The message waits on a standard error with less room than it, and nothing
// more comes: the run ends at the deadline, never sooner, and well before
// twice it. A loaded machine only makes a run slower: the best of a few
// runs counts.
TEST(Interruption, DeadlineEndsTheWaitForStandardError) {
  SKIP_WITHOUT_CONSOLE();
  const double bound = INTERRUPTION_SECONDS;
  double best = 2 * bound;
  for (int tries = 0; tries < 3 && best >= 1.5 * bound; ++tries) {
    StalledPipe out(StalledPipe::CAPACITY);
    StalledPipe err(16);
    const Interrupted run = interrupt_stalled(&out, &err, false, 1);
    SKIP_OR_EXPECT_DELIVERED(run.delivered);
    EXPECT_EQ(run.out, "");
    // Written whole or not at all: no part of it.
    EXPECT_EQ(run.err, "");
    EXPECT_GE(run.after_first_event, bound - 0.01);
    // Ended by the test, not by itself: no use trying again.
    ASSERT_EQ(run.status, 99u);
    best = std::min(best, run.after_first_event);
  }
  EXPECT_LT(best, 1.5 * bound);
}

// A Ctrl-C that comes before the run catches interruptions, just after the
// program's entry, is the run's: its message, its status.
TEST(Interruption, CtrlCAsTheProgramStartsIsTheRuns) {
  SKIP_WITHOUT_CONSOLE();
  const std::string name = "saytally-started-" + std::to_string(GetCurrentProcessId());
  HANDLE started = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(started, nullptr) << GetLastError();
  bool delivered = false;
  ChildRun run =
      run_child(EARLY_CHILD_EXE, name, 0, false, [&](const PROCESS_INFORMATION& process) {
        if (WaitForSingleObject(started, 10000) == WAIT_OBJECT_0) delivered = send_ctrl_c();
        if (!delivered) TerminateProcess(process.hProcess, 0);
      });
  CloseHandle(started);
  SKIP_OR_EXPECT_DELIVERED(delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "caught\r\n");
  EXPECT_EQ(run.status, 99u);
}

TEST(SaytallyExe, CtrlBreakEndsTheRunWithItsMessage) {
  PipeFeed pipe;
  bool delivered = false;
  ChildRun run =
      run_saytally(pipe.name(), CREATE_NEW_PROCESS_GROUP, [&](const PROCESS_INFORMATION& process) {
        pipe.feed();
        delivered = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, process.dwProcessId);
        if (!delivered) TerminateProcess(process.hProcess, 0);
      });
  if (!delivered) GTEST_SKIP() << "Ctrl-Break cannot be delivered here (Wine does not carry it)";
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, std::string(CTRL_BREAK_TEXT) + "\r\n");
  EXPECT_EQ(run.status, 99u);
}

}  // namespace
