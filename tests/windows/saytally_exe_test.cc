// SPDX-License-Identifier: MIT
// saytally.exe run as a child process, next to other processes on its file.
#define WIN32_LEAN_AND_MEAN
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "temp_dir.h"

namespace {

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

// Runs `program` with `arguments`, its standard output and error on pipes (on
// one pipe, in `out`, when `one_pipe`); `while_running` runs meanwhile.
template <typename Action>
ChildRun run_child(const char* program, const std::string& arguments, DWORD flags, bool one_pipe,
                   Action while_running) {
  ChildRun run;
  HANDLE out_read = nullptr;
  HANDLE err_read = nullptr;
  HANDLE out_write = inheritable_pipe(&out_read);
  HANDLE err_write = one_pipe ? out_write : inheritable_pipe(&err_read);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  std::string command = "\"" + std::string(program) + "\" " + arguments;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags,
                                      nullptr, nullptr, &startup, &process);
  CloseHandle(out_write);
  if (!one_pipe) CloseHandle(err_write);
  EXPECT_TRUE(started) << GetLastError();
  if (started) {
    while_running(process);
    // The output is small enough for the pipes: read once it has ended.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  run.out = read_all(out_read);
  if (!one_pipe) run.err = read_all(err_read);
  return run;
}

template <typename Action>
ChildRun run_saytally(const std::string& arguments, DWORD flags, Action while_running) {
  return run_child(SAYTALLY_EXE, arguments, flags, false, while_running);
}

ChildRun run_saytally(const std::string& arguments) {
  return run_saytally(arguments, 0, [](const PROCESS_INFORMATION&) {});
}

// Set where the tests run on a console (under Wine: a terminal), so that a
// console event that cannot be delivered is a failure, not a skip.
bool console_expected() {
  return GetEnvironmentVariableA("SAYTALLY_EXPECT_CONSOLE", nullptr, 0) > 0;
}

// Sends Ctrl-C to every process on our console but ourselves.
bool send_ctrl_c() {
  SetConsoleCtrlHandler(nullptr, TRUE);
  const bool delivered = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  // Ours comes on a thread of its own: let it pass before we take Ctrl-C again.
  Sleep(100);
  SetConsoleCtrlHandler(nullptr, FALSE);
  return delivered;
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

// A pipe that saytally.exe reads, kept open so that the run waits for more.
class PipeFeed {
 public:
  PipeFeed()
      : name_("\\\\.\\pipe\\saytally-feed-" + std::to_string(GetCurrentProcessId())),
        server_(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096,
                                 0, nullptr)) {}
  ~PipeFeed() { CloseHandle(server_); }
  const std::string& name() const { return name_; }
  // Waits for the reader and sends it the start of a quote file.
  void feed() {
    ConnectNamedPipe(server_, nullptr);
    DWORD put = 0;
    WriteFile(server_, "a\r\n\r\n", 5, &put, nullptr);
    // Time for saytally.exe to count that and wait for more.
    Sleep(500);
  }

 private:
  std::string name_;
  HANDLE server_;
};

// Runs `program` reading a pipe that stays open, and sends it Ctrl-C once it
// waits for more.
// Where Wine gives no console, an event that cannot be delivered skips the
// test; elsewhere it fails it.
#define SKIP_OR_EXPECT_DELIVERED(delivered)                                        \
  do {                                                                             \
    if (!(delivered) && !console_expected())                                       \
      GTEST_SKIP() << "no console to deliver Ctrl-C to (Wine without a terminal)"; \
    EXPECT_TRUE(delivered) << GetLastError();                                      \
  } while (0)

ChildRun interrupt_with_ctrl_c(const std::string& program, bool* delivered) {
  PipeFeed pipe;
  return run_child(program.c_str(), pipe.name(), 0, false, [&](const PROCESS_INFORMATION& process) {
    pipe.feed();
    *delivered = send_ctrl_c();
    if (!*delivered) TerminateProcess(process.hProcess, 0);
  });
}

TEST(SaytallyExe, CtrlCEndsTheRunWithItsMessage) {
  bool delivered = false;
  ChildRun run = interrupt_with_ctrl_c(SAYTALLY_EXE, &delivered);
  SKIP_OR_EXPECT_DELIVERED(delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "saytally was stopped by Ctrl+C.\r\n");
  EXPECT_EQ(run.status, 99u);
}

// Ctrl-C cuts short a read from the console itself.
TEST(SaytallyExe, CtrlCWhileReadingTheConsole) {
  bool delivered = false;
  ChildRun run = run_saytally("CONIN$", 0, [&](const PROCESS_INFORMATION& process) {
    Sleep(500);
    delivered = send_ctrl_c();
    if (!delivered) TerminateProcess(process.hProcess, 0);
  });
  SKIP_OR_EXPECT_DELIVERED(delivered);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "saytally was stopped by Ctrl+C.\r\n");
  EXPECT_EQ(run.status, 99u);
}

// A copy of saytally.exe finds its message file beside its own bin folder,
// wherever that copy lies.
TEST(SaytallyExe, CopyUsesTheMessageFileBesideIt) {
  const std::string lookup_error = "Internal library error in function: _GetErrMsg";
  enum class Form { none, file, directory };
  const struct {
    const char* label;
    Form form;
    std::string contents;
    std::string err;
  } cases[] = {
      {"no message file", Form::none, "", "Message file not found.\r\n"},
      {"fixture text", Form::file, "SAYTALLY MESSAGES 1\r\n108 Fixture: Ctrl-C seen.\r\n",
       "Fixture: Ctrl-C seen.\r\n"},
      {"number not in the file", Form::file, "SAYTALLY MESSAGES 1\n107 Only Ctrl-Break.\n",
       "Message not found in message file.\r\n"},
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

// The child writes to standard output without pause, and its handler takes
// its time over its message: from the moment the handler begins, nothing more
// may come from the main thread.
TEST(Interruption, NothingReachesStandardOutputAfterIt) {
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
  EXPECT_EQ(run.err, "saytally was stopped by Ctrl+Break.\r\n");
  EXPECT_EQ(run.status, 99u);
}

}  // namespace
