// SPDX-License-Identifier: MIT
// Runs the built saytally and compares standard output, standard error and the
// exit status byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "interruption_texts.h"
#include "process.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string BINARY = binary_under_test(SAYTALLY_BINARY);
// The Windows build: a few cases rest on what only POSIX has (signals,
// /dev/stdin, /proc, flock, PATH_MAX). They are left out for it, each with its
// reason; tests/windows covers what Windows has in their place.
const bool WINDOWS = BINARY.ends_with(".exe");

#define SKIP_ON_WINDOWS(reason) \
  if (WINDOWS) GTEST_SKIP() << "not on Windows: " << (reason)

// For one case of a table: yields whether it is left out, and says so.
bool left_out_on_windows(const char* reason) {
  if (!WINDOWS || reason == nullptr) return false;
  std::printf("[   NOTE   ] not on Windows: %s\n", reason);
  return true;
}

const std::string EXAMPLES = SAYTALLY_EXAMPLES;

const char USAGE[] = "\r\nsyntax: saytally.exe <quote.qtx>\r\n";
const std::string CTRL_C = std::string(CTRL_C_TEXT) + "\r\n";
const std::string QUIT_KEY = std::string(QUIT_KEY_TEXT) + "\r\n";
const std::string ENDED = std::string(ENDED_TEXT) + "\r\n";
const char READ_ERROR[] = "Input/output error";

std::string report(std::string_view name, long long quotes) {
  return "\r\n" + std::string(name) + " has " + std::to_string(quotes) + " quotes.\r\n";
}

std::string repeat(std::string_view text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The bytes as C++ source would write them, for failure messages and traces.
std::string shown(std::string_view bytes) {
  if (bytes.size() > 60) return std::to_string(bytes.size()) + " bytes";
  return ::testing::PrintToString(std::string(bytes));
}

void expect_run_outcome(const Result& r, std::string_view out, std::string_view err, int status) {
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
  EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
  EXPECT_EQ(r.status, status);
}

// Failures name the line of the call.
#define EXPECT_RUN(...)              \
  do {                               \
    SCOPED_TRACE("");                \
    expect_run_outcome(__VA_ARGS__); \
  } while (0)

class E2eTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.create()); }

  std::string path(std::string_view name) const { return dir_.path() + "/" + std::string(name); }

  void write_file(std::string_view name, std::string_view bytes) const {
    ASSERT_TRUE(dir_.write(std::string(name), std::string(bytes))) << path(name);
  }

  void make_dir(std::string_view name) const {
    ASSERT_TRUE(dir_.make_dir(std::string(name))) << path(name);
  }

  // Runs `binary` with the temporary directory as its working directory.
  Result run_in_dir(const std::vector<std::string>& args, Options options = {},
                    const std::string& binary = BINARY) const {
    options.working_dir = dir_.path();
    return run_process(binary, args, options);
  }

  // Starts `binary` reading /dev/stdin from a pipe that stays open, feeds it a
  // quote, and sends `signal_number` once it is blocked reading for more.
  Result interrupt_while_reading(int signal_number, const std::string& binary = BINARY,
                                 int ignored_signal = 0) const {
    Options options;
    options.ignored_signal = ignored_signal;
    options.stdin_mode = StdinMode::held_pipe;
    options.working_dir = dir_.path();
    Child child;
    if (!start_process(binary, {"/dev/stdin"}, options, &child)) {
      Result failed;
      failed.problem = child.problem;
      return failed;
    }
    const bool reading = feed_stdin(&child, "A quote.\r\n\r\n") && wait_until_reading(&child);
    if (reading) kill(child.pid, signal_number);
    return finish_process(&child);
  }

  TempDir dir_;
};

TEST_F(E2eTest, WithoutArgumentPrintsSyntaxAndEndsWithOne) {
  EXPECT_RUN(run_in_dir({}), "\r\nsyntax: saytally.exe <quote.qtx>\r\n", "", 1);
}

// examples/counts.txt, the one table of the samples' counts: every sample
// there holds its count, and every sample file has its line.
TEST_F(E2eTest, SampleFilesHoldTheirQuotes) {
  std::ifstream table(EXAMPLES + "/counts.txt");
  ASSERT_TRUE(table) << "no " << EXAMPLES << "/counts.txt";
  std::set<std::string> listed;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string name, rest;
    long long quotes = -1;
    ASSERT_TRUE(row >> name >> quotes && !(row >> rest)) << "not a name and a count: " << line;
    SCOPED_TRACE(name);
    listed.insert(name);
    const std::string sample = EXAMPLES + "/" + name;
    EXPECT_RUN(run_process(BINARY, {sample}), report(sample, quotes), "", 0);
  }
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(EXAMPLES)) {
    if (entry.path().extension() == ".qtx") present.insert(entry.path().filename().string());
  }
  EXPECT_EQ(listed, present);
}

// The report shows the first argument exactly as received, whatever was opened.
TEST_F(E2eTest, ReportShowsTheNameAsGiven) {
  const std::string two_quotes = "A\r\n\r\nB\r\n\r\n";
  write_file("q.qtx", two_quotes);
  write_file("other.qtx", repeat("x\r\n\r\n", 5));
  write_file(",q.qtx", two_quotes);
  write_file("a b.qtx", "one\r\n\r\n");
  write_file("%s%n%d.qtx", "one\r\n\r\n");
  make_dir("sub");
  // A full path well past the old 260-character limit.
  const std::string deep =
      std::string(120, 'd') + "/" + std::string(120, 'e') + "/" + std::string(120, 'f') + "/q.qtx";
  make_dir(deep.substr(0, deep.size() - 6));
  write_file(deep, two_quotes);

  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string out;
    const char* not_on_windows = nullptr;
  } cases[] = {
      {"plain name", {"q.qtx"}, "\r\nq.qtx has 2 quotes.\r\n"},
      {"dot slash", {"./q.qtx"}, report("./q.qtx", 2)},
      {"through a subdirectory", {"sub/../q.qtx"}, report("sub/../q.qtx", 2)},
      {"absolute", {path("q.qtx")}, report(path("q.qtx"), 2)},
      {"long relative path", {deep}, report(deep, 2), "its path limit is 259 characters"},
      {"extra arguments ignored", {"q.qtx", "other.qtx", "-v"}, "\r\nq.qtx has 2 quotes.\r\n"},
      {"missing file", {"missing.qtx"}, "\r\nmissing.qtx has 0 quotes.\r\n"},
      {"missing file, existing second", {"missing.qtx", "q.qtx"}, report("missing.qtx", 0)},
      {"empty argument", {""}, "\r\n has 0 quotes.\r\n"},
      {"empty argument, existing second", {"", "q.qtx"}, "\r\n has 0 quotes.\r\n"},
      {"leading blank", {" q.qtx"}, "\r\n q.qtx has 2 quotes.\r\n"},
      {"blanks and tabs around", {"\t q.qtx \t"}, "\r\n\t q.qtx \t has 2 quotes.\r\n"},
      {"every white space around",
       {" \t\n\v\f\rq.qtx\r\f\v\n\t "},
       report(" \t\n\v\f\rq.qtx\r\f\v\n\t ", 2)},
      {"blank inside the name", {"a b.qtx"}, report("a b.qtx", 1)},
      {"printf directives in the name", {"%s%n%d.qtx"}, report("%s%n%d.qtx", 1)},
      {"leading comma", {",q.qtx"}, "\r\n,q.qtx has 0 quotes.\r\n"},
      {"comma after blanks", {" \t,q.qtx"}, report(" \t,q.qtx", 0)},
      {"only a blank", {" "}, "\r\n  has 0 quotes.\r\n"},
      {"only white space", {" \t\r\n\v\f"}, report(" \t\r\n\v\f", 0)},
      {"directory", {"sub"}, "\r\nsub has 0 quotes.\r\n"},
      {"directory with slash", {"sub/"}, report("sub/", 0)},
      {"working directory", {"."}, report(".", 0)},
      {"file used as a directory", {"q.qtx/x"}, report("q.qtx/x", 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (left_out_on_windows(c.not_on_windows)) continue;
    EXPECT_RUN(run_in_dir(c.args), c.out, "", 0);
  }
}

// Each content is counted as a disk file and again through a pipe on
// /dev/stdin; only the 0x1A rules tell the two apart.
TEST_F(E2eTest, CountsEmptyLinesOfFilesAndPipes) {
  const std::string x198(198, 'x'), x199(199, 'x'), x398(398, 'x');
  // 4095 bytes ending in LF, so that the next byte is the last of a block.
  const std::string block_less_one = repeat("x\r\n", 1365);
  // Long lines, and CR LF pairs that block ends split: the CR of a line is
  // byte 4095 and byte 8191, that of an empty line byte 12287.
  std::string split_pairs = std::string(4095, 'a') + "\r\n\r\n";
  split_pairs += std::string(8191 - split_pairs.size(), 'b') + "\r\n";
  split_pairs += std::string(12285 - split_pairs.size(), 'c') + "\r\n\r\n";
  split_pairs += std::string(9000, 'd') + "\r\n\r\n";
  struct Case {
    const char* label;
    std::string contents;
    long long disk;
    long long pipe;
  } cases[] = {
      {"empty", "", 0, 0},
      {"CR LF", "A\r\n\r\nB\r\nE\r\n\r\n", 2, 2},
      {"bare LF", "A\n\nB\nE\n\n", 2, 2},
      {"mixed line ends", "A\r\n\nB\n\r\n", 2, 2},
      {"single empty line", "\r\n", 1, 1},
      {"single bare LF", "\n", 1, 1},
      {"blank line", "Q\r\n \r\n", 0, 0},
      {"tab line", "Q\r\n\t\r\n", 0, 0},
      {"one letter line", "Q\r\nx\r\n", 0, 0},
      {"198 characters", x198 + "\r\n", 0, 0},
      {"199 characters", x199 + "\r\n", 0, 0},
      {"199 characters, then an empty line", x199 + "\r\n\r\n", 1, 1},
      {"398 characters", x398 + "\r\n", 0, 0},
      {"398 characters, then an empty line", x398 + "\r\n\r\n", 1, 1},
      {"5000 characters, then an empty line", std::string(5000, 'y') + "\r\n\r\n", 1, 1},
      {"CR CR LF", "Q\r\n\r\r\n", 0, 0},
      {"CR CR LF alone", "\r\r\n", 0, 0},
      {"CR then LF on the next line", "Q\r\r\n\r\n", 1, 1},
      {"marker as last byte", "Q\r\n\r\n\x1a", 1, 1},
      {"two markers at the end", "Q\r\n\r\n\x1a\x1a", 1, 1},
      {"marker alone", "\x1a", 0, 0},
      {"marker in the middle", "Q\r\n\r\n\x1a\r\n\r\nB\r\n\r\n", 3, 1},
      {"marker opening a line", "\x1a\r\n\r\n", 1, 0},
      {"NUL as second byte", "a\0b\r\n"s, 0, 0},
      {"NUL before the line end", "a\0\r\n\r\n"s, 1, 1},
      {"NUL line", "\0\r\n\r\n"s, 1, 1},
      {"one-character last line", "Q\r\n\r\nx", 1, 1},
      {"CR LF across a block end", block_less_one + "\r\n" + "Q\r\n\r\n", 2, 2},
      {"marker ending a block", block_less_one + "\x1a\n\n", 1, 0},
      {"long lines, CR LF pairs across block ends", split_pairs, 3, 3},
      {"many quotes", repeat("A quote of a few words.\r\n\r\n", 20000), 20000, 20000},
  };
  const bool pipes = !left_out_on_windows("the pipes, for it has no /dev/stdin");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + ": " + shown(c.contents));
    write_file("q.qtx", c.contents);
    {
      SCOPED_TRACE("disk file");
      EXPECT_RUN(run_in_dir({"q.qtx"}), report("q.qtx", c.disk), "", 0);
    }
    if (!pipes) continue;
    {
      SCOPED_TRACE("pipe");
      Options options;
      options.stdin_mode = StdinMode::bytes;
      options.stdin_bytes = c.contents;
      EXPECT_RUN(run_in_dir({"/dev/stdin"}, options), report("/dev/stdin", c.pipe), "", 0);
    }
  }
}

// A pipe that stays open is read as its bytes arrive, and its text ends at
// the first 0x1A even though the pipe is not closed.
TEST_F(E2eTest, ReadsAPipeAsItsBytesArrive) {
  SKIP_ON_WINDOWS("no /dev/stdin, and no /proc to see the child wait in a read");
  struct Case {
    const char* label;
    std::vector<std::string> chunks;  // each one read before the next is sent
    bool ends_by_itself;              // before the pipe is closed
    long long quotes;
  } cases[] = {
      {"CR LF split over reads", {"Q\r", "\n\r", "\n"}, false, 1},
      {"a line per read", {"Q\r\n", "\r\n", "B\r\n", "\r\n"}, false, 2},
      {"marker after the last quote", {"Q\r\n\r\n", "B\r\n\r\n\x1a"}, true, 2},
      {"bytes after the marker", {"Q\r\n\r\n\x1a\r\n\r\nB\r\n\r\n"}, true, 1},
      {"marker first", {"\x1a\r\n\r\n"}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Options options;
    options.stdin_mode = StdinMode::held_pipe;
    Child child;
    ASSERT_TRUE(start_process(BINARY, {"/dev/stdin"}, options, &child)) << child.problem;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      EXPECT_TRUE(feed_stdin(&child, c.chunks[i]));
      if (c.ends_by_itself && i + 1 == c.chunks.size()) {
        EXPECT_TRUE(wait_until_ended(&child)) << child.problem;
      } else {
        EXPECT_TRUE(wait_until_reading(&child)) << child.problem;
      }
    }
    EXPECT_RUN(finish_process(&child), report("/dev/stdin", c.quotes), "", 0);
  }
}

TEST_F(E2eTest, StandardInputThatIsNoPipe) {
  SKIP_ON_WINDOWS("no /dev/stdin");
  struct Case {
    const char* label;
    StdinMode stdin_mode;
    std::string name;
  } cases[] = {
      {"/dev/stdin on /dev/null", StdinMode::null_device, "/dev/stdin"},
      {"/dev/stdin closed", StdinMode::closed, "/dev/stdin"},
      {"/dev/null named", StdinMode::null_device, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Options options;
    options.stdin_mode = c.stdin_mode;
    EXPECT_RUN(run_in_dir({c.name}, options), report(c.name, 0), "", 0);
  }
}

// A writer that holds the file locked keeps it from being counted.
TEST_F(E2eTest, FileLockedByAWriterCountsNothing) {
  SKIP_ON_WINDOWS("flock; share modes keep writers out there, tested in tests/windows");
  write_file("q.qtx", "A\r\n\r\n");
  const int fd = open(path("q.qtx").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  EXPECT_RUN(run_in_dir({"q.qtx"}), report("q.qtx", 0), "", 0);
  close(fd);
  EXPECT_RUN(run_in_dir({"q.qtx"}), report("q.qtx", 1), "", 0);
}

TEST_F(E2eTest, ReadErrorKeepsTheReportAndEndsWithTwo) {
  SKIP_ON_WINDOWS("no /proc/self/mem, and the error text is the system's own");
  for (const std::string name : {"/proc/self/mem", " /proc/self/mem\t"}) {
    SCOPED_TRACE(shown(name));
    EXPECT_RUN(run_in_dir({name}), report(name, 0),
               "saytally: " + name + ": " + READ_ERROR + "\r\n", 2);
  }
}

// Output that cannot be written changes neither the status nor standard error.
TEST_F(E2eTest, FailingStandardOutputIsIgnored) {
  write_file("q.qtx", "A\r\n\r\n");
  struct Run {
    std::vector<std::string> args;
    std::string err;
    int status;
    const char* not_on_windows = nullptr;
  } runs[] = {
      {{"q.qtx"}, "", 0},
      {{}, "", 1},
      {{"/proc/self/mem"},
       std::string("saytally: /proc/self/mem: ") + READ_ERROR + "\r\n",
       2,
       "no /proc/self/mem"},
  };
  const struct {
    const char* label;
    StdoutMode mode;
  } outputs[] = {
      {"pipe without reader", StdoutMode::broken_pipe},
      {"/dev/full", StdoutMode::full_device},
      {"fd 1 closed", StdoutMode::closed},
  };
  for (const auto& output : outputs) {
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(output.label) + ", " + std::to_string(run.args.size()) + " args");
      if (left_out_on_windows(run.not_on_windows)) continue;
      Options options;
      options.stdout_mode = output.mode;
      EXPECT_RUN(run_in_dir(run.args, options), "", run.err, run.status);
    }
  }
}

TEST_F(E2eTest, InterruptedWhileReadingAPipe) {
  SKIP_ON_WINDOWS("POSIX signals; Ctrl-C is tested in tests/windows");
  const struct {
    int signal_number;
    std::string err;
  } cases[] = {
      {SIGINT, CTRL_C},
      {SIGQUIT, QUIT_KEY},
      {SIGTERM, ENDED},
      {SIGHUP, ENDED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal_number));
    EXPECT_RUN(interrupt_while_reading(c.signal_number), "", c.err, 99);
  }
}

// Started under nohup or as a background job, the signal stays ignored: the
// run goes on and counts what arrives.
TEST_F(E2eTest, SignalIgnoredAtStartStaysIgnored) {
  SKIP_ON_WINDOWS("POSIX signals");
  for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    EXPECT_RUN(interrupt_while_reading(signal_number, BINARY, signal_number),
               report("/dev/stdin", 1), "", 0);
  }
}

// A copy of the program finds its message file beside its own bin/, wherever
// that copy lies.
TEST_F(E2eTest, InterruptedCopyUsesTheMessageFileBesideIt) {
  SKIP_ON_WINDOWS("POSIX signals and /dev/stdin");
  const std::string too_long(150, 'm');
  const std::string lookup_error = LOOKUP_ERROR_TEXT;
  enum class Form { none, file, directory, link_loop, fifo };
  struct Case {
    const char* label;
    Form form;
    std::string contents;
    int signal_number;
    std::string err;
  } cases[] = {
      {"no message file", Form::none, "", SIGINT, std::string(NO_MESSAGE_FILE_TEXT) + "\r\n"},
      {"fixture text", Form::file, "SAYTALLY MESSAGES 1\n# fixture\n108 Fixture: Ctrl-C seen.\n",
       SIGINT, "Fixture: Ctrl-C seen.\r\n"},
      {"fixture with CR LF", Form::file, "SAYTALLY MESSAGES 1\r\n107 Fixture: break.\r\n", SIGQUIT,
       "Fixture: break.\r\n"},
      {"number not in the file", Form::file, "SAYTALLY MESSAGES 1\n108 Only Ctrl-C.\n", SIGTERM,
       std::string(NO_SUCH_MESSAGE_TEXT) + "\r\n"},
      {"message longer than its buffer", Form::file, "SAYTALLY MESSAGES 1\n109 " + too_long + "\n",
       SIGHUP, lookup_error + "(1)\r\n" + too_long.substr(0, 140) + "\r\n"},
      {"directory in its place", Form::directory, "", SIGTERM, lookup_error + "(2)\r\n\r\n"},
      {"link loop in its place", Form::link_loop, "", SIGINT, lookup_error + "(2)\r\n\r\n"},
      // Waiting for a writer would hang the interrupted run for good.
      {"FIFO in its place", Form::fifo, "", SIGINT, lookup_error + "(2)\r\n\r\n"},
      {"wrong first line", Form::file, "SAYTALLY MESSAGES 2\n109 Ended.\n", SIGHUP,
       lookup_error + "(3)\r\n\r\n"},
  };
  const std::string copy = path("bin/" + fs::path(BINARY).filename().string());
  make_dir("bin");
  fs::copy_file(BINARY, copy);
  fs::permissions(copy, fs::perms::owner_all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::error_code ignored;
    fs::remove_all(path("share"), ignored);
    if (c.form != Form::none) make_dir("share/saytally");
    if (c.form == Form::file) write_file("share/saytally/saytally.msg", c.contents);
    if (c.form == Form::directory) make_dir("share/saytally/saytally.msg");
    if (c.form == Form::link_loop)
      fs::create_symlink("saytally.msg", path("share/saytally/saytally.msg"));
    if (c.form == Form::fifo) {
      ASSERT_EQ(mkfifo(path("share/saytally/saytally.msg").c_str(), 0600), 0);
    }
    EXPECT_RUN(interrupt_while_reading(c.signal_number, copy), "", c.err, 99);
  }
}

// A run that is not interrupted never opens the message file: one that did
// would block here on a FIFO without a writer.
TEST_F(E2eTest, UninterruptedRunLeavesTheMessageFileAlone) {
  const std::string copy = path("bin/" + fs::path(BINARY).filename().string());
  make_dir("bin");
  make_dir("share/saytally");
  fs::copy_file(BINARY, copy);
  fs::permissions(copy, fs::perms::owner_all);
  ASSERT_EQ(mkfifo(path("share/saytally/saytally.msg").c_str(), 0600), 0);
  write_file("q.qtx", "A\r\n\r\n");
  EXPECT_RUN(run_in_dir({"q.qtx"}, {}, copy), report("q.qtx", 1), "", 0);
  EXPECT_RUN(run_in_dir({}, {}, copy), USAGE, "", 1);
}

}  // namespace
