// SPDX-License-Identifier: MIT
// Faults from outside, end to end on the built program: signals at random
// moments, a message that fills the program's buffer, no free file handle (at
// the start and at an interruption), a full non-blocking standard output, a
// file-size limit on the outputs, interrupted calls on the way to opening the
// file, the read-error line in one write, no /proc, no memory for the reader,
// and a count past 2^31.
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "interruption_texts.h"
#include "platform.h"
#include "process.h"
#include "temp_dir.h"

namespace {

const std::string BINARY = binary_under_test(SAYTALLY_BINARY);

std::string message_for(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return std::string(CTRL_C_TEXT) + "\r\n";
    case SIGQUIT:
      return std::string(QUIT_KEY_TEXT) + "\r\n";
    default:
      return std::string(ENDED_TEXT) + "\r\n";
  }
}

const char* signal_name(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "SIGHUP";
  }
}

const int SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A copy of `from` at `to`; false when either cannot be had.
bool copy_file(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
  return in && out;
}

// A copy of the program installed at `tree` (made where missing), which then
// takes its message file from tree/share/saytally/saytally.msg; yields the
// copy's path, or empty when it cannot be had.
std::string install_copy(const std::string& tree) {
  for (const char* sub : {"", "/bin", "/share", "/share/saytally"})
    if (mkdir((tree + sub).c_str(), 0755) != 0 && errno != EEXIST) return "";
  const std::string copy = tree + "/bin/saytally";
  return copy_file(BINARY, copy) && chmod(copy.c_str(), 0755) == 0 ? copy : "";
}

// Its read fails (EIO): the program's memory at address 0 is never mapped.
const std::string UNREADABLE = "/proc/self/mem";
const std::string READ_ERROR_LINE = "saytally: " + UNREADABLE + ": Input/output error\r\n";

std::string report(const std::string& name, long long quotes) {
  return "\r\n" + name + " has " + std::to_string(quotes) + " quotes.\r\n";
}

void expect_interrupted(const Result& r, const std::string& message) {
  EXPECT_EQ(r.problem, "");
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, 99);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, message);
}

// Starts `program` on /dev/stdin from a pipe that stays open, feeds it
// `input` and waits until it has taken all of it and blocks for more.
bool start_reading_a_pipe(const std::string& program, const std::string& input, Child* child,
                          Options options = {}) {
  options.stdin_mode = StdinMode::held_pipe;
  return start_process(program, {"/dev/stdin"}, options, child) && feed_stdin(child, input) &&
         wait_until_reading(child);
}

// One directory for the whole suite; every path in it is absolute.
class Faults : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    temp_ = new TempDir;
    ASSERT_TRUE(temp_->create());
    dir_ = temp_->path();
  }
  static void TearDownTestSuite() {
    delete temp_;
    temp_ = nullptr;
  }

  static TempDir* temp_;
  static std::string dir_;
};

TempDir* Faults::temp_ = nullptr;
std::string Faults::dir_;

// Waits until `pid` holds `path` open: by then it has set up its signal
// handling, which comes before it opens the file.
bool wait_until_open(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (DIR* dir = opendir(fds.c_str())) {
      bool found = false;
      while (dirent* entry = readdir(dir)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) found = true;
      }
      closedir(dir);
      if (found) return true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
  return false;
}

TEST_F(Faults, SignalsAtRandomMomentsWhileReadingASlowPipe) {
  std::mt19937 random(20261222);
  const std::string text = "A quote.\r\n\r\nAnother, longer quote\r\non two lines.\r\n\r\n";
  for (int signal_number : SIGNALS) {
    for (int run = 0; run < 24; ++run) {
      SCOPED_TRACE(std::string(signal_name(signal_number)) + ", run " + std::to_string(run));
      Child child;
      ASSERT_TRUE(start_reading_a_pipe(BINARY, text, &child)) << child.problem;
      // A few more chunks, some large enough to keep it busy, then the
      // signal: while it waits for input or while it is counting.
      const int chunks = static_cast<int>(random() % 4);
      for (int k = 0; k < chunks; ++k) {
        std::string chunk;
        const size_t copies = 1 + random() % 4000;
        for (size_t c = 0; c < copies; ++c) chunk += text;
        ASSERT_TRUE(feed_stdin(&child, chunk));
      }
      if (random() % 2 == 0) {
        ASSERT_TRUE(wait_until_reading(&child));
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
      }
      ASSERT_EQ(kill(child.pid, signal_number), 0);
      expect_interrupted(finish_process(&child), message_for(signal_number));
    }
  }
}

TEST_F(Faults, SignalsAtRandomMomentsWhileReadingALargeFile) {
  std::mt19937 random(1222);
  // 32 MiB of empty lines, one piece each: long enough that a signal sent
  // within a few milliseconds of the open always finds it still counting.
  const std::string big_file = dir_ + "/big.qtx";
  {
    const std::string lines(1 << 20, '\n');
    std::ofstream big(big_file, std::ios::binary);
    for (int k = 0; k < 32; ++k) big << lines;
  }
  for (int signal_number : SIGNALS) {
    for (int run = 0; run < 24; ++run) {
      SCOPED_TRACE(std::string(signal_name(signal_number)) + ", run " + std::to_string(run));
      Child child;
      ASSERT_TRUE(start_process(BINARY, {big_file}, {}, &child)) << child.problem;
      const bool opened = wait_until_open(child.pid, big_file);
      if (opened) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
      kill(child.pid, signal_number);
      const Result r = finish_process(&child);
      ASSERT_TRUE(opened);
      expect_interrupted(r, message_for(signal_number));
    }
  }
}

TEST_F(Faults, SecondSignalDuringTheFirstGivesOneMessage) {
  const int pairs[][2] = {{SIGINT, SIGTERM}, {SIGQUIT, SIGINT}, {SIGTERM, SIGHUP},
                          {SIGHUP, SIGQUIT}, {SIGINT, SIGINT},  {SIGTERM, SIGTERM}};
  for (const auto& pair : pairs) {
    for (int run = 0; run < 8; ++run) {
      SCOPED_TRACE(std::string(signal_name(pair[0])) + " then " + signal_name(pair[1]));
      Child child;
      ASSERT_TRUE(start_reading_a_pipe(BINARY, "\r\n\r\n", &child)) << child.problem;
      ASSERT_EQ(kill(child.pid, pair[0]), 0);
      kill(child.pid, pair[1]);
      const Result r = finish_process(&child);
      // Which one is taken first is the system's choice; only one counts.
      const std::string& expected =
          r.err == message_for(pair[1]) ? message_for(pair[1]) : message_for(pair[0]);
      expect_interrupted(r, expected);
    }
  }
}

// The program's own 140-byte buffer, seen from outside: a copy of the program
// beside a message file whose text fills it exactly, or by one byte more, is
// stopped by Ctrl-C while it reads a pipe. (The other outcomes of the lookup
// are end-to-end tests of their own.)
TEST_F(Faults, MessageThatFillsTheBufferAndOneThatPassesIt) {
  std::string text140;
  while (text140.size() < 140) text140 += "Stopped at once. ";
  text140.resize(140);
  struct {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"140 bytes", "SAYTALLY MESSAGES 1\r\n108 " + text140 + "\r\n", text140 + "\r\n"},
      {"141 bytes", "SAYTALLY MESSAGES 1\n108 " + text140 + "!\n",
       std::string(LOOKUP_ERROR_TEXT) + "(1)\r\n" + text140 + "\r\n"},
  };
  int tree_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tree = dir_ + "/tree" + std::to_string(tree_number++);
    const std::string copy = install_copy(tree);
    ASSERT_FALSE(copy.empty()) << std::strerror(errno);
    write_file(tree + "/share/saytally/saytally.msg", c.file);
    Child child;
    ASSERT_TRUE(start_reading_a_pipe(copy, "A\r\n\r\n", &child)) << child.problem;
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    expect_interrupted(finish_process(&child), c.expected);
  }
}

// The unsigned field of `size` bytes at `offset` of `file`, in the file's
// byte order; 0 when it lies past the end.
uint64_t elf_field(const std::string& file, uint64_t offset, size_t size, bool big_endian) {
  if (offset > file.size() || size > file.size() - offset) return 0;
  uint64_t value = 0;
  for (size_t k = 0; k < size; ++k) {
    const size_t at = static_cast<size_t>(offset) + (big_endian ? k : size - 1 - k);
    value = value << 8 | static_cast<unsigned char>(file[at]);
  }
  return value;
}

template <typename FileHeader, typename ProgramHeader>
bool names_interpreter(const std::string& file, bool big_endian) {
  auto field = [&](uint64_t offset, size_t size) {
    return elf_field(file, offset, size, big_endian);
  };
  const uint64_t table = field(offsetof(FileHeader, e_phoff), sizeof(FileHeader::e_phoff));
  const uint64_t entry_size =
      field(offsetof(FileHeader, e_phentsize), sizeof(FileHeader::e_phentsize));
  const uint64_t entries = field(offsetof(FileHeader, e_phnum), sizeof(FileHeader::e_phnum));
  for (uint64_t k = 0; k < entries; ++k) {
    const uint64_t type = field(table + k * entry_size + offsetof(ProgramHeader, p_type),
                                sizeof(ProgramHeader::p_type));
    if (type == PT_INTERP) return true;
  }
  return false;
}

// Whether the program at `path` is linked dynamically, that is names a
// program interpreter; a 32-bit program has headers of its own layout.
bool is_dynamic(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < EI_NIDENT || file.compare(0, SELFMAG, ELFMAG) != 0) return false;
  const bool big_endian = file[EI_DATA] == ELFDATA2MSB;
  if (file[EI_CLASS] == ELFCLASS64)
    return names_interpreter<Elf64_Ehdr, Elf64_Phdr>(file, big_endian);
  return names_interpreter<Elf32_Ehdr, Elf32_Phdr>(file, big_endian);
}

// The first open finds every handle taken; the program raises its limit when
// it may. A dynamically linked program gets the handles taken by a preloaded
// library (its loader needs a free one first); a static one by a launcher.
TEST_F(Faults, NoFreeFileHandle) {
  if (!launcher_words().empty())
    GTEST_SKIP() << "not under an emulator: it needs free handles of its own to start the "
                    "program, and this case takes them all first";
  const std::string quotes = dir_ + "/handles.qtx";
  write_file(quotes, "One.\r\n\r\nTwo.\r\n\r\n");
  // The loader splits LD_PRELOAD at blanks, and the build tree may have some
  // in its path: preload a copy from our own directory, which has none.
  const std::string preloadable = dir_ + "/take_all_handles.so";
  ASSERT_TRUE(copy_file(SAYTALLY_TAKE_ALL_HANDLES, preloadable)) << SAYTALLY_TAKE_ALL_HANDLES;
  struct {
    const char* limit;
    long long quotes;
  } cases[] = {
      {"--nofile=40:4096", 2},  // room to raise the limit: counted in full
      {"--nofile=40:40", 0},    // none: the file cannot be opened
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // A sanitizer build's leak check would need a handle of its own at exit.
    std::vector<std::string> args = {c.limit, "/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"};
    if (is_dynamic(BINARY)) {
      args.push_back("LD_PRELOAD=" + preloadable);
    } else {
      args.push_back(SAYTALLY_TAKE_ALL_HANDLES_LAUNCHER);
    }
    args.insert(args.end(), {BINARY, quotes});
    const Result r = run_process("/usr/bin/prlimit", args);
    EXPECT_EQ(r.problem, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, report(quotes, c.quotes));
    EXPECT_EQ(r.err, "");
  }
}

// The program under test where it is linked dynamically; else, unless another
// program was named, the same sources linked so; else empty.
std::string dynamically_linked() {
  if (is_dynamic(BINARY)) return BINARY;
#ifdef SAYTALLY_DYNAMIC_BINARY
  const char* named = std::getenv("SAYTALLY_BINARY");
  if (named == nullptr || *named == '\0') return SAYTALLY_DYNAMIC_BINARY;
#endif
  return "";
}

// Under a data limit the reader's allocation can fail once the file is open:
// the run then ends as a failed read does, and never reports a file it did
// not read as holding 0 quotes. A sweep of limits meets the band where that
// allocation alone fails, between the limits the loader cannot start under
// (exit 127) and those the program counts under. A static program needs the
// heap before main and dies there without it, so the case takes a dynamic one.
TEST_F(Faults, NoMemoryForTheReaderIsNoCount) {
  if (!launcher_words().empty())
    GTEST_SKIP() << "not under an emulator: the limit would be the emulator's";
#ifdef SAYTALLY_SANITIZED
  GTEST_SKIP() << "a sanitizer runtime cannot start under a small data limit";
#endif
  const std::string program = dynamically_linked();
  if (program.empty())
    GTEST_SKIP() << "a static C library needs the heap before main and dies there without it";
  const std::string quotes = dir_ + "/memory.qtx";
  write_file(quotes, "One.\r\n\r\nTwo.\r\n\r\n");
  const std::string no_memory = "saytally: " + quotes + ": " + std::strerror(ENOMEM) + "\r\n";
  Options options;
  options.without_preload = true;
  int failed_allocations = 0;
  for (long long limit = 64 << 10; limit <= 2 << 20; limit += 4 << 10) {
    SCOPED_TRACE("data limit " + std::to_string(limit));
    const Result r = run_process("/usr/bin/prlimit",
                                 {"--data=" + std::to_string(limit), program, quotes}, options);
    ASSERT_EQ(r.problem, "");
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    if (r.status == 127 && r.out.empty()) continue;  // the loader's own failure
    if (r.status == 2) {
      EXPECT_EQ(r.out, report(quotes, 0));
      EXPECT_EQ(r.err, no_memory);
      ++failed_allocations;
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, report(quotes, 2));
      EXPECT_EQ(r.err, "");
    }
  }
  if (failed_allocations == 0 && !HasFailure())
    GTEST_SKIP() << "no data limit here failed the reader's allocation alone";
}

// Waits until `pid` has ended, or has slept for a while: blocked on output
// that nobody takes.
void wait_until_ended_or_blocked(pid_t pid) {
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  int asleep = 0;
  for (int k = 0; k < 4000 && asleep < 40; ++k) {
    std::ifstream stat(stat_path);
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    const char state =
        name_end != std::string::npos && name_end + 2 < line.size() ? line[name_end + 2] : 'Z';
    if (state == 'Z') return;
    asleep = state == 'S' ? asleep + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A pipe for standard error, full before the run starts and never read by
// us but on purpose.
struct FullPipe {
  int read_end = -1;
  int write_end = -1;
  size_t filled = 0;
  ~FullPipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  bool make(bool blocking) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    read_end = fds[0];
    write_end = fds[1];
    const int flags = fcntl(write_end, F_GETFL);
    if (flags < 0 || fcntl(write_end, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    const std::string filler(4096, 'e');
    for (ssize_t put; (put = write(write_end, filler.data(), filler.size())) > 0;) filled += put;
    // A page-sized write fails while smaller ones may still fit.
    while (write(write_end, "e", 1) > 0) ++filled;
    return blocking ? fcntl(write_end, F_SETFL, flags) == 0 : true;
  }
  // Everything in the pipe, which then takes writes again.
  std::string drain() {
    const int flags = fcntl(read_end, F_GETFL);
    fcntl(read_end, F_SETFL, flags | O_NONBLOCK);
    std::string bytes;
    char chunk[4096];
    for (ssize_t got; (got = read(read_end, chunk, sizeof chunk)) > 0;)
      bytes.append(chunk, static_cast<size_t>(got));
    fcntl(read_end, F_SETFL, flags);
    return bytes;
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Standard error a full pipe that nobody reads, as `saytally f 2>&1 | stalled`
// gives: the message cannot go out, and the run still ends, with status 99 and
// nothing more on standard output, once its time for the message is up; a
// further signal while the message waits ends it at once. A reader that comes
// in time gets the message. The runs that wait share one wait, and the
// quickest of them tells the bound from twice it on a loaded machine too.
TEST_F(Faults, StalledStandardErrorStillEndsTheRun) {
  enum class Then { waits, second_signal, read_in_time };
  const struct {
    const char* name;
    int signal_number;
    bool blocking;
    Then then;
  } cases[] = {
      {"SIGTERM", SIGTERM, true, Then::waits},
      {"SIGINT", SIGINT, true, Then::waits},
      {"SIGHUP", SIGHUP, true, Then::waits},
      {"SIGTERM, a non-blocking pipe", SIGTERM, false, Then::waits},
      {"SIGTERM, then SIGINT while it waits", SIGTERM, true, Then::second_signal},
      {"SIGINT, then SIGTERM while it waits, non-blocking", SIGINT, false, Then::second_signal},
      {"SIGHUP, the pipe read in time", SIGHUP, true, Then::read_in_time},
  };
  constexpr size_t COUNT = std::size(cases);
  FullPipe pipes[COUNT];
  Child children[COUNT];
  std::chrono::steady_clock::time_point signalled[COUNT];
  for (size_t k = 0; k < COUNT; ++k) {
    SCOPED_TRACE(cases[k].name);
    ASSERT_TRUE(pipes[k].make(cases[k].blocking));
    Options options;
    options.stderr_handle = pipes[k].write_end;
    ASSERT_TRUE(start_reading_a_pipe(BINARY, "A\r\n\r\n", &children[k], options))
        << children[k].problem;
  }
  for (size_t k = 0; k < COUNT; ++k) {
    signalled[k] = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(children[k].pid, cases[k].signal_number), 0);
  }
  double quickest_wait = 1e9;
  // Those that must end before the deadline first.
  for (const bool waiting : {false, true}) {
    for (size_t k = 0; k < COUNT; ++k) {
      const auto& c = cases[k];
      if ((c.then == Then::waits) != waiting) continue;
      SCOPED_TRACE(c.name);
      if (!waiting) {
        wait_until_ended_or_blocked(children[k].pid);
        ASSERT_LT(seconds_since(signalled[k]), INTERRUPTION_SECONDS) << "it never waited";
      }
      if (c.then == Then::second_signal)
        kill(children[k].pid, c.signal_number == SIGTERM ? SIGINT : SIGTERM);
      const std::string drained = c.then == Then::read_in_time ? pipes[k].drain() : "";
      ASSERT_TRUE(wait_until_ended(&children[k])) << children[k].problem;
      const double took = seconds_since(signalled[k]);
      expect_interrupted(finish_process(&children[k]), "");
      // What came after the pipe's filling: the message, or nothing.
      const std::string all = drained + pipes[k].drain();
      ASSERT_GE(all.size(), pipes[k].filled);
      const std::string after = all.substr(pipes[k].filled);
      if (waiting) {
        EXPECT_GE(took, INTERRUPTION_SECONDS);
        quickest_wait = std::min(quickest_wait, took);
      } else {
        EXPECT_LT(took, INTERRUPTION_SECONDS);
      }
      EXPECT_EQ(after, c.then == Then::read_in_time ? message_for(c.signal_number) : "");
    }
  }
  EXPECT_LT(quickest_wait, 1.5 * static_cast<int>(INTERRUPTION_SECONDS));
}

// Standard error a terminal whose output is stopped (Ctrl-S): the message's
// write waits, and the run still ends in time, with status 99.
TEST_F(Faults, StoppedTerminalOnStandardErrorStillEndsTheRun) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0) << std::strerror(errno);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0) << std::strerror(errno);
  ASSERT_EQ(tcflow(terminal, TCOOFF), 0) << std::strerror(errno);
  Options options;
  options.stderr_handle = terminal;
  Child child;
  ASSERT_TRUE(start_reading_a_pipe(BINARY, "A\r\n\r\n", &child, options)) << child.problem;
  const auto signalled = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(child.pid, SIGTERM), 0);
  ASSERT_TRUE(wait_until_ended(&child)) << child.problem;
  const double took = seconds_since(signalled);
  expect_interrupted(finish_process(&child), "");
  EXPECT_GE(took, INTERRUPTION_SECONDS);
  EXPECT_LT(took, INTERRUPTION_SECONDS + 20);
  close(terminal);
  close(master);
}

// The message file lies at <program's directory>/../share/saytally/: found
// for a program installed as deep as that path still fits in PATH_MAX, and
// "not found", as for a missing file, one byte deeper.
TEST_F(Faults, MessageFileOfAProgramInstalledNearThePathLimit) {
  const std::string relative = "../share/saytally/saytally.msg";
  const std::string message_file =
      BINARY.substr(0, BINARY.rfind('/') + 1) + "../share/saytally/saytally.msg";
  const std::string messages = read_file(message_file);
  ASSERT_FALSE(messages.empty()) << message_file;
  struct {
    const char* name;
    size_t message_path;  // its length, the program's directory and `relative`
    std::string expected;
  } cases[] = {
      {"its path PATH_MAX - 1 bytes long", PATH_MAX - 1, message_for(SIGINT)},
      {"its path PATH_MAX bytes long", PATH_MAX, std::string(NO_MESSAGE_FILE_TEXT) + "\r\n"},
  };
  int tree_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // <tree>/bin/ is the program's directory, with its slash: the tree grows
    // by steps of "/" and at most 200 bytes, and never leaves 1 byte to go.
    // The program sees its path with every link resolved.
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(dir_.c_str(), resolved), nullptr);
    std::string tree = resolved + ("/deep" + std::to_string(tree_number++));
    ASSERT_EQ(mkdir(tree.c_str(), 0755), 0);
    const size_t tree_size = c.message_path - relative.size() - std::strlen("/bin/");
    while (tree.size() < tree_size) {
      const size_t left = tree_size - tree.size();
      const size_t step = left <= 201 ? left - 1 : left == 202 ? 199 : 200;
      tree += "/" + std::string(step, 's');
      ASSERT_EQ(mkdir(tree.c_str(), 0755), 0) << std::strerror(errno);
    }
    ASSERT_EQ(tree.size(), tree_size);
    const std::string copy = install_copy(tree);
    ASSERT_FALSE(copy.empty()) << std::strerror(errno);
    write_file(tree + "/share/saytally/saytally.msg", messages);
    Child child;
    ASSERT_TRUE(start_reading_a_pipe(copy, "A\r\n\r\n", &child)) << child.problem;
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    expect_interrupted(finish_process(&child), c.expected);
  }
}

// The quote file takes the last free handle, and the message file's open in
// the handler meets a full table: the handler frees the quote file's handle
// first, so the message is found whether or not the hard limit leaves room.
TEST_F(Faults, InterruptedWhenTheQuoteFileTookTheLastHandle) {
  if (!launcher_words().empty())
    GTEST_SKIP() << "not under an emulator: it needs free handles of its own while the program's "
                    "table is full";
  struct {
    long long room;  // of the hard limit above the full table
    std::string message;
  } cases[] = {
      {252, message_for(SIGINT)}, {0, message_for(SIGINT)},  // no room
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("room for " + std::to_string(c.room) + " handles");
    Child child;
    ASSERT_TRUE(start_reading_a_pipe(BINARY, "A\r\n\r\n", &child)) << child.problem;
    // Only once it reads: the quote file's handle is then the last it took.
    ASSERT_TRUE(fill_handle_table(&child, c.room)) << child.problem;
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    expect_interrupted(finish_process(&child), c.message);
  }
}

// A full pipe that somebody set non-blocking refuses a write with EAGAIN; the
// report must wait for room, not be dropped.
TEST_F(Faults, FullNonBlockingStandardOutputStillGetsTheReport) {
  const std::string file = dir_ + "/two.qtx";
  write_file(file, "A\r\n\r\nB\r\n\r\n");
  Options options;
  options.stdout_mode = StdoutMode::full_pipe;
  Child child;
  ASSERT_TRUE(start_process(BINARY, {file}, options, &child)) << child.problem;
  // Nothing is taken from the pipe until the program has met it full.
  wait_until_ended_or_blocked(child.pid);
  const Result r = finish_process(&child);
  EXPECT_EQ(r.problem, "");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string want = report(file, 2);
  ASSERT_GE(r.out.size(), want.size());
  EXPECT_EQ(r.out.substr(r.out.size() - want.size()), want);
  EXPECT_EQ(r.out.find_first_not_of('f'), r.out.size() - want.size());
}

// An output file that reaches the file-size limit fails the write (EFBIG),
// which is ignored like any failed write, instead of ending the run by
// SIGXFSZ; what fitted under the limit stays written.
TEST_F(Faults, FileSizeLimitOnAnOutputFailsTheWriteNotTheRun) {
  const std::string quotes = dir_ + "/fsize.qtx";
  write_file(quotes, "A\r\n\r\n");
  const std::string out_file = dir_ + "/fsize.out";
  const std::string err_file = dir_ + "/fsize.err";
  struct {
    const char* label;
    std::string name;
    bool out_to_file;
    bool err_to_file;
    long long limit;
  } cases[] = {
      {"report to a file, limit 0", quotes, true, false, 0},
      {"report to a file, limit 10", quotes, true, false, 10},
      {"read error to a file, limit 0", UNREADABLE, false, true, 0},
      {"report and read error to files, limit 10", UNREADABLE, true, true, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Options options;
    options.file_size_limit = c.limit;
    if (c.out_to_file) {
      options.stdout_mode = StdoutMode::file;
      options.stdout_file = out_file;
    }
    if (c.err_to_file) options.stderr_file = err_file;
    const Result r = run_process(BINARY, {c.name}, options);
    const bool fails = c.name == UNREADABLE;
    const std::string out = report(c.name, fails ? 0 : 1);
    const std::string err = fails ? READ_ERROR_LINE : "";
    const size_t fits = static_cast<size_t>(c.limit);
    EXPECT_EQ(r.problem, "");
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, fails ? 2 : 0);
    if (c.out_to_file) {
      EXPECT_EQ(read_file(out_file), out.substr(0, fits));
    } else {
      EXPECT_EQ(r.out, out);
    }
    if (c.err_to_file) {
      EXPECT_EQ(read_file(err_file), err.substr(0, fits));
    } else {
      EXPECT_EQ(r.err, err);
    }
  }
}

const std::string STRACE = "/usr/bin/strace";

// Why strace cannot inject faults into the program here, or empty.
std::string why_no_strace() {
  const char* launcher = std::getenv("SAYTALLY_LAUNCHER");
  if (launcher != nullptr && *launcher != '\0')
    return "strace would trace the launcher, not the program";
  if (access(STRACE.c_str(), X_OK) != 0) return "no " + STRACE;
  return "";
}

// Runs the program on `file` under strace, which applies `inject` to the
// calls on that file only; `*traced` gets its listing.
Result run_with_fault(const std::string& file, const std::string& inject, std::string* traced) {
  const std::string log = file + ".strace";
  // LeakSanitizer, in a sanitizer build, cannot work under ptrace.
  const Result r = run_process(STRACE, {"-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", log, "-P",
                                        file, "-e", "inject=" + inject, BINARY, file});
  *traced = read_file(log);
  return r;
}

// A call on the way to opening the file that a signal cuts short (EINTR,
// injected by strace into the calls on that file only) is made again, not
// taken for a file that cannot be opened.
TEST_F(Faults, InterruptedCallsWhileOpeningAreMadeAgain) {
  if (const std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  const std::string file = dir_ + "/one.qtx";
  write_file(file, "A\r\n\r\n");
  // "?": a call that this machine does not have is left out.
  for (const char* calls : {"flock", "lseek,?_llseek", "%fstat,?statx"}) {
    SCOPED_TRACE(calls);
    std::string traced;
    const Result r = run_with_fault(file, std::string(calls) + ":error=EINTR:when=1", &traced);
    if (r.status != 0 && traced.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
    EXPECT_NE(traced.find("(INJECTED)"), std::string::npos) << traced;
    EXPECT_EQ(r.out, report(file, 1));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

// The quote file is only read, and read to its end before it is closed: a
// close that fails (EIO) loses nothing, and the run ends as it would anyway.
TEST_F(Faults, FailedCloseOfTheQuoteFileLeavesTheCount) {
  if (const std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  const std::string file = dir_ + "/close.qtx";
  write_file(file, "A\r\n\r\nB\r\n\r\n");
  std::string traced;
  const Result r = run_with_fault(file, "close:error=EIO", &traced);
  if (r.status != 0 && traced.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
  EXPECT_NE(traced.find("EIO (Input/output error) (INJECTED)"), std::string::npos) << traced;
  EXPECT_EQ(r.out, report(file, 2));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The signal comes as the quote file's open returns, before the program has
// kept what it yields, and that handle was the last one (soft = hard limit):
// the handler frees it all the same and finds its message file. strace sends
// the signal at the open, on a disk file and on a FIFO whose writer is there.
TEST_F(Faults, InterruptedAsTheQuoteFileOpensWithTheLastHandle) {
  if (const std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  const std::string file = dir_ + "/opening.qtx";
  write_file(file, "A\r\n\r\n");
  const std::string fifo = dir_ + "/opening.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // Both ends held here: the program's open finds a writer and does not wait.
  const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // The program's handles: its standard streams, and what it inherits from
  // us (or from whoever started us). The limit leaves it one more.
  int handles = 3;
  for (int flags; (flags = fcntl(handles, F_GETFD)) >= 0 && (flags & FD_CLOEXEC) == 0;) ++handles;
  for (const bool stdin_closed : {false, true}) {
#ifdef SAYTALLY_SANITIZED
    // The sanitizer runtime would take handle 0 at start and, the table full,
    // try for ever to move it above the standard ones.
    if (stdin_closed) continue;
#endif
    for (const std::string& path : {file, fifo}) {
      SCOPED_TRACE(path + (stdin_closed ? ", standard input closed" : ""));
      Options options;
      options.without_preload = true;
      // Then the quote file takes handle 0, and the table is full with it.
      if (stdin_closed) options.stdin_mode = StdinMode::closed;
      const std::string room = std::to_string(stdin_closed ? handles : handles + 1);
      const std::string limit = "--nofile=" + room + ":" + room;
      const std::string log = path + ".strace";
      const Result r = run_process(
          STRACE,
          {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", log, "-P", path, "-e",
           "inject=openat,?open:signal=SIGINT:when=1", "/usr/bin/prlimit", limit, BINARY, path},
          options);
      const std::string traced = read_file(log);
      if (traced.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
      EXPECT_NE(traced.find("--- SIGINT"), std::string::npos) << traced;
      expect_interrupted(r, message_for(SIGINT));
    }
  }
  close(held);
}

// `text` as strace shows a string: CR and LF escaped.
std::string as_traced(const std::string& text) {
  std::string shown;
  for (char c : text) shown += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return shown;
}

// The read-error line goes out in one write, so that an interruption's
// message can come before or after it but never inside it.
TEST_F(Faults, ReadErrorLineGoesOutInOneWrite) {
  if (!launcher_words().empty()) GTEST_SKIP() << "strace would trace the launcher, not the program";
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << strace;
  const std::string log = dir_ + "/writes.log";
  const Result r = run_process(strace, {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", log,
                                        "-s", "4096", "-e", "trace=write", BINARY, UNREADABLE});
  const std::string traced = read_file(log);
  if (r.status != 2 && traced.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
  EXPECT_EQ(r.out, report(UNREADABLE, 0));
  EXPECT_EQ(r.err, READ_ERROR_LINE);
  EXPECT_EQ(r.status, 2);
  // A line of the log: [pid] write(fd, "text", size) = written, padded
  // before the "=" up to a column.
  std::vector<std::string> to_stderr;
  for (size_t at = traced.find("write(2, "); at != std::string::npos;
       at = traced.find("write(2, ", at + 1)) {
    const std::string line = traced.substr(at, traced.find('\n', at) - at);
    to_stderr.push_back(std::regex_replace(line, std::regex(" +="), " ="));
  }
  const std::string size = std::to_string(READ_ERROR_LINE.size());
  const std::string whole =
      "write(2, \"" + as_traced(READ_ERROR_LINE) + "\", " + size + ") = " + size;
  EXPECT_EQ(to_stderr, std::vector<std::string>{whole}) << traced;
}

// Opens the FIFO at `path` for writing once a reader is opening it, which a
// program does after it has set up its signal handling; -1 if none comes.
int open_fifo_once_read(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > deadline) return fd;
    std::this_thread::sleep_for(std::chrono::microseconds(20));
  }
}

// Where /proc is not mounted (a minimal container), the program still finds
// its message file from its own place, a link to it included. It runs in a
// mount namespace of its own, without /proc, on a FIFO that stays open.
TEST_F(Faults, InterruptedWithoutProcFindsTheMessageFile) {
  if (!launcher_words().empty())
    GTEST_SKIP() << "not under an emulator: it needs /proc to run the program";
#ifdef SAYTALLY_SANITIZED
  GTEST_SKIP() << "a sanitizer runtime needs /proc to start the program";
#endif
  const std::string unshare = "/usr/bin/unshare";
  if (access(unshare.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << unshare;
  const std::string script = "umount -l /proc && ! test -e /proc/self && exec \"$0\" \"$@\"";
  const std::vector<std::string> without_proc = {"--mount", "--propagation", "private", "/bin/sh",
                                                 "-c",      script};
  {
    std::vector<std::string> probe = without_proc;
    probe.push_back("/bin/true");
    const Result r = run_process(unshare, probe);
    if (r.status != 0) GTEST_SKIP() << "cannot run without /proc here: " << r.err;
  }
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
  ASSERT_EQ(symlink(BINARY.c_str(), (elsewhere + "/saytally").c_str()), 0);
  const std::string fifo = dir_ + "/noproc.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  struct {
    const char* label;
    std::string program;
    std::string working_dir;
  } cases[] = {
      {"by its full path", BINARY, ""},
      {"a link in another folder", elsewhere + "/saytally", ""},
      {"that link by a relative name", "./saytally", elsewhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = without_proc;
    args.insert(args.end(), {c.program, fifo});
    Options options;
    options.working_dir = c.working_dir;
    Child child;
    ASSERT_TRUE(start_process(unshare, args, options, &child)) << child.problem;
    const int writer = open_fifo_once_read(fifo);
    kill(child.pid, SIGINT);
    const Result r = finish_process(&child);
    ASSERT_GE(writer, 0) << r.err;
    close(writer);
    expect_interrupted(r, message_for(SIGINT));
  }
}

// More than 2^31 empty lines, made on the fly by a generator and read from a
// pipe, so that nothing of that size is written to disk. Labelled `long`. It
// runs through popen: the program is silent for minutes in a sanitizer build,
// longer than the process helper waits for a sign of life.
TEST_F(Faults, LongRunMoreThan2To31EmptyLinesCountInFull) {
  const long long lines = (1LL << 31) + 7;
  const std::string err_file = dir_ + "/long.err";
  std::string launcher;
  for (const std::string& word : launcher_words()) launcher += "'" + word + "' ";
  const std::string command = "yes '' | head -c " + std::to_string(lines) + " | exec " + launcher +
                              "'" + BINARY + "' /dev/stdin 2>'" + err_file + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = pclose(pipe);
  std::ifstream err_stream(err_file, std::ios::binary);
  const std::string err((std::istreambuf_iterator<char>(err_stream)),
                        std::istreambuf_iterator<char>());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(out, report("/dev/stdin", lines));
  EXPECT_EQ(err, "");
}

// A burst of the same signal, all but the first while its message is made
// or written: one whole message, whatever their number or spacing.
TEST_F(Faults, BurstOfSignalsGivesOneWholeMessage) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    for (const int gap_us : {0, 0, 0, 30, 50, 80, 200, 1000}) {
      for (const int burst : {2, 200}) {
        SCOPED_TRACE(std::to_string(burst) + " " + signal_name(signal_number) + ", " +
                     std::to_string(gap_us) + " us apart");
        Child child;
        ASSERT_TRUE(start_reading_a_pipe(BINARY, "A\r\n\r\n", &child)) << child.problem;
        for (int k = 0; k < burst; ++k) {
          kill(child.pid, signal_number);
          if (gap_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(gap_us));
        }
        expect_interrupted(finish_process(&child), message_for(signal_number));
      }
    }
  }
}

// The comment before the messages: as long as the test wants the lookup to
// take, and sparse, so that it costs no disk.
off_t comment_size = 0;

void write_slow_messages(const std::string& path) {
  const std::string head = "SAYTALLY MESSAGES 1\n# ";
  const std::string tail = "\n108 First.\n109 Second.\n";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const off_t end = static_cast<off_t>(head.size()) + comment_size;
  if (write(fd, head.data(), head.size()) < 0 ||
      pwrite(fd, tail.data(), tail.size(), end) != static_cast<ssize_t>(tail.size()))
    ADD_FAILURE() << "cannot write " << path;
  close(fd);
}

// A second signal that comes while the first one's message is looked up (a
// message file with a long comment) waits: the message is the first one's.
TEST_F(Faults, SignalDuringASlowLookupLeavesTheFirstMessage) {
  const std::string tree = dir_ + "/slow";
  const std::string copy = install_copy(tree);
  ASSERT_FALSE(copy.empty());
  const std::string messages = tree + "/share/saytally/saytally.msg";
  // Long enough for the second signal to come well inside the lookup, short
  // enough for the whole run to end well before its deadline.
  double lookup = 0;
  for (comment_size = off_t{1} << 20; comment_size <= off_t{4} << 30; comment_size *= 2) {
    write_slow_messages(messages);
    Child child;
    ASSERT_TRUE(start_reading_a_pipe(copy, "A\r\n\r\n", &child)) << child.problem;
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    const Result r = finish_process(&child);
    lookup = seconds_since(signalled);
    if (r.err != "First.\r\n") GTEST_SKIP() << "the lookup alone missed the deadline";
    if (lookup >= 0.2) break;
  }
  if (lookup < 0.2 || lookup > 0.6 * static_cast<int>(INTERRUPTION_SECONDS))
    GTEST_SKIP() << "no comment makes the lookup take between 0.2 s and the deadline: " << lookup
                 << " s";
  for (const int second : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(signal_name(second));
    Child child;
    ASSERT_TRUE(start_reading_a_pipe(copy, "A\r\n\r\n", &child)) << child.problem;
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(lookup / 4));
    kill(child.pid, second);
    expect_interrupted(finish_process(&child), "First.\r\n");
  }
}

// A standard error file at its size limit takes the whole message or none of
// it: a message cut short would read as another text.
TEST_F(Faults, MessageToAFileAtItsSizeLimitIsWholeOrNone) {
  const std::string err_file = dir_ + "/limited.err";
  const std::string message = message_for(SIGINT);
  for (const size_t limit : {size_t{0}, size_t{10}, message.size() - 1, message.size()}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    Options options;
    options.stderr_file = err_file;
    options.file_size_limit = static_cast<long long>(limit);
    Child child;
    ASSERT_TRUE(start_reading_a_pipe(BINARY, "A\r\n\r\n", &child, options)) << child.problem;
    ASSERT_EQ(kill(child.pid, SIGINT), 0);
    expect_interrupted(finish_process(&child), "");
    EXPECT_EQ(read_file(err_file), limit >= message.size() ? message : "");
  }
}

// Once the file has opened, a call on it that fails is a failed read: the
// count so far (0), the error line, status 2. A writer's lock is a file that
// does not open, and where locks are not to be had the file is read without.
TEST_F(Faults, FailedCallOnTheOpenedFileIsAFailedRead) {
  if (const std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  const std::string file = dir_ + "/after_open.qtx";
  write_file(file, "A\r\n\r\n");
  const std::string failed = "saytally: " + file + ": ";
  struct {
    const char* calls;
    const char* error;
    int status;
    long long quotes;
    std::string err;
  } cases[] = {
      {"%fstat,?statx", "EIO", 2, 0, failed + "Input/output error\r\n"},
      {"%fstat,?statx", "ESTALE", 2, 0, failed + "Stale file handle\r\n"},
      {"lseek,?_llseek", "EIO", 2, 0, failed + "Input/output error\r\n"},
      {"flock", "EIO", 2, 0, failed + "Input/output error\r\n"},
      {"flock", "EAGAIN", 0, 0, ""},  // EWOULDBLOCK
      {"flock", "ENOLCK", 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.calls) + " failing with " + c.error);
    std::string traced;
    const Result r =
        run_with_fault(file, std::string(c.calls) + ":error=" + c.error + ":when=1", &traced);
    if (traced.empty()) GTEST_SKIP() << "strace cannot trace here: " << r.err;
    EXPECT_NE(traced.find("(INJECTED)"), std::string::npos) << traced;
    EXPECT_EQ(r.out, report(file, c.quotes));
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

// The first thing the program does is to catch the signals that interrupt
// it: strace sends SIGINT at each of its first calls of its own, and at the
// first ones after its handlers are set, and each run gives the message.
TEST_F(Faults, SignalAtTheProgramsFirstCallsGivesTheMessage) {
  if (const std::string why = why_no_strace(); !why.empty()) GTEST_SKIP() << why;
  const std::string file = dir_ + "/first_calls.qtx";
  write_file(file, "A\r\n\r\n");
  const std::string log = dir_ + "/first_calls.strace";
  const Result plain =
      run_process(STRACE, {"-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", log, BINARY, file});
  const std::string traced = read_file(log);
  if (traced.empty()) GTEST_SKIP() << "strace cannot trace here: " << plain.err;
  std::vector<std::string> calls;
  for (size_t at = 0; at < traced.size();) {
    const size_t end = std::min(traced.find('\n', at), traced.size());
    const std::string line = traced.substr(at, end - at);
    at = end + 1;
    const size_t paren = line.find('(');
    if (paren != std::string::npos && paren > 0 && line.find(' ') > paren) calls.push_back(line);
  }
  const std::string first_own = "rt_sigprocmask(SIG_BLOCK, [HUP INT QUIT TERM]";
  size_t first = 0;
  while (first < calls.size() && calls[first].compare(0, first_own.size(), first_own) != 0) ++first;
  ASSERT_LT(first, calls.size()) << traced;
  // Nothing of the program's own before: it looks for its own path, and asks
  // what standard output is, only after (a static C library may read the
  // same link in its start-up, but not last).
  size_t last_own_path = 0;
  for (size_t k = 0; k < calls.size(); ++k) {
    if (calls[k].compare(0, 25, "readlink(\"/proc/self/exe\"") == 0) last_own_path = k;
    if (k < first) {
      EXPECT_FALSE(std::regex_search(calls[k], std::regex("^[a-z0-9]*stat[a-z0-9]*\\(1, ")))
          << calls[k];
    }
  }
  EXPECT_GT(last_own_path, first) << traced;
  // Until they are let in again, nothing but setting up their handlers.
  size_t let_in = first + 1;
  while (let_in < calls.size() && calls[let_in].compare(0, 13, "rt_sigaction(") == 0) ++let_in;
  ASSERT_LT(let_in + 3, calls.size()) << traced;
  EXPECT_EQ(calls[let_in].compare(0, 26, "rt_sigprocmask(SIG_SETMASK"), 0) << traced;
  for (const size_t at :
       {first, first + 1, let_in - 1, let_in, let_in + 1, let_in + 2, let_in + 3}) {
    const std::string name = calls[at].substr(0, calls[at].find('('));
    int when = 0;
    for (size_t k = 0; k <= at; ++k) when += calls[k].compare(0, name.size() + 1, name + "(") == 0;
    SCOPED_TRACE(calls[at].substr(0, 60));
    const Result r = run_process(
        STRACE, {"-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", "/dev/null", "-e",
                 "inject=" + name + ":signal=SIGINT:when=" + std::to_string(when), BINARY, file});
    expect_interrupted(r, message_for(SIGINT));
  }
}

// A standard output that refuses each byte many times (EAGAIN, though poll
// says it is writable) before it takes it: each byte taken starts the count
// of refusals anew, so the whole report goes out.
TEST_F(Faults, OutputThatRefusesEachByteManyTimesGetsTheWholeReport) {
  if (!launcher_words().empty())
    GTEST_SKIP() << "not under an emulator: a preloaded library needs the program linked "
                    "dynamically";
#ifdef SAYTALLY_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime must come first among the preloaded libraries";
#endif
  const std::string program = dynamically_linked();
  if (program.empty()) GTEST_SKIP() << "no dynamically linked program";
  const std::string preloadable = dir_ + "/refuse_each_byte.so";
  ASSERT_TRUE(copy_file(SAYTALLY_REFUSE_EACH_BYTE, preloadable)) << SAYTALLY_REFUSE_EACH_BYTE;
  const std::string file = dir_ + "/refused.qtx";
  write_file(file, "A\r\n\r\nB\r\n\r\n");
  const Result r = run_process("/usr/bin/env", {"LD_PRELOAD=" + preloadable, program, file});
  EXPECT_EQ(r.problem, "");
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, report(file, 2));
  EXPECT_EQ(r.err, "");
}

}  // namespace
