// SPDX-License-Identifier: MIT
// A sweep over every system call the program makes of its own: strace makes
// each one fail in turn, with each of a set of errors, at each of its first
// few occurrences in a normal run, on a disk file, on a pipe, and in a run
// stopped by Ctrl-C while it waits on a pipe. Every run must still end in one
// of the ways the program allows. A few faults that last, or that hit one call
// of the interruption's handler, follow, each with the one way it must end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "interruption_texts.h"
#include "process.h"
#include "temp_dir.h"

namespace {

const std::string BINARY = binary_under_test(SAYTALLY_BINARY);
const std::string STRACE = "/usr/bin/strace";

// Occurrences of each call that are made to fail, counted from the first
// that the program itself makes.
constexpr int OCCURRENCES = 3;

const struct {
  int code;
  const char* name;
} ERRORS[] = {
    {EINTR, "EINTR"}, {EIO, "EIO"},       {ENOMEM, "ENOMEM"}, {EAGAIN, "EAGAIN"},
    {EBADF, "EBADF"}, {EACCES, "EACCES"}, {EMFILE, "EMFILE"}, {ENFILE, "ENFILE"},
    {EFBIG, "EFBIG"}, {ENOSPC, "ENOSPC"},
};

enum class Kind {
  disk_file,    // quotes.qtx
  pipe,         // /dev/stdin, a pipe that delivers the input, then its end
  interrupted,  // /dev/stdin, a pipe that stays open: SIGINT once it waits
};

struct Scenario {
  const char* name;
  Kind kind;
  std::string input;
  long long quotes;  // in the whole input
};

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int k = 0; k < times; ++k) all += text;
  return all;
}

const Scenario SCENARIOS[] = {
    // Three blocks, so that a failed read can come between counted ones.
    {"DiskFile", Kind::disk_file, repeated("A quote.\r\n\r\n", 700), 700},
    {"Pipe", Kind::pipe, "A\r\n\r\nB\r\n\r\n", 2},
    {"Interrupted", Kind::interrupted, "A\r\n\r\n", 1},
};

// What can be read of the file; a /proc file of a process that has just ended
// fails part-way (ESRCH), where a stream would throw.
std::string read_file(const std::string& path) {
  std::string bytes;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char chunk[4096];
  for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
    bytes.append(chunk, static_cast<size_t>(got));
  close(fd);
  return bytes;
}

// The bytes as C++ source would write them, quotes included.
std::string escaped(const std::string& bytes) {
  return ::testing::PrintToString(bytes);
}

std::string shown(const Result& r) {
  std::string text = r.exited ? "exit " + std::to_string(r.status)
                              : "killed by signal " + std::to_string(r.signal);
  if (!r.problem.empty()) text += " (" + r.problem + ")";
  return text + ", stdout " + escaped(r.out) + ", stderr " + escaped(r.err);
}

bool starts_with(const std::string& text, const std::string& head) {
  return text.compare(0, head.size(), head) == 0;
}

std::string report(const std::string& name, long long quotes) {
  return "\r\n" + name + " has " + std::to_string(quotes) + " quotes.\r\n";
}

const char FIRST_OWN_CALL[] = "rt_sigprocmask(SIG_BLOCK, [HUP INT QUIT TERM]";

// One line of a strace -f listing, its pid left off: a call, or a signal
// (an empty name).
struct Call {
  std::string name;
  std::string line;
};

struct Listing {
  std::vector<Call> calls;            // from the program's first own call on
  std::map<std::string, int> before;  // each call's occurrences in start-up
  size_t open = std::string::npos;    // the quote file's open
  std::string fd;                     // the handle it yielded
  size_t first_read = std::string::npos;
  size_t signal = std::string::npos;  // its interruption
};

// What the C runtime does before main (the loader, libc's start-up) is left
// out: the program's own calls start with platform_catch_interrupts, which
// first holds back the signals that interrupt it, as no start-up code does.
Listing parse(const std::string& text, const std::string& name) {
  std::vector<Call> all;
  size_t start = std::string::npos;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    line.erase(0, line.find_first_not_of("0123456789 "));
    if (starts_with(line, "--- ")) {
      all.push_back({"", line});
      continue;
    }
    const size_t paren = line.find('(');
    // "<... read resumed>", "+++ exited": the rest of a call, or no call.
    if (paren == std::string::npos || paren == 0 ||
        line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != paren)
      continue;
    if (start == std::string::npos && starts_with(line, FIRST_OWN_CALL)) start = all.size();
    all.push_back({line.substr(0, paren), line});
  }
  Listing listing;
  if (start == std::string::npos) return listing;
  for (size_t k = 0; k < start; ++k) ++listing.before[all[k].name];
  listing.calls.assign(all.begin() + static_cast<std::ptrdiff_t>(start), all.end());
  std::string read_call;
  for (size_t k = 0; k < listing.calls.size(); ++k) {
    const Call& call = listing.calls[k];
    if (listing.open == std::string::npos &&
        call.line.find("\"" + name + "\"") != std::string::npos) {
      listing.open = k;
      const size_t result = call.line.rfind(" = ");
      if (result != std::string::npos) listing.fd = call.line.substr(result + 3);
      read_call = "read(" + listing.fd + ", ";
    } else if (listing.first_read == std::string::npos && !read_call.empty() &&
               starts_with(call.line, read_call)) {
      listing.first_read = k;
    } else if (listing.signal == std::string::npos && call.name.empty()) {
      listing.signal = k;
    }
  }
  return listing;
}

// The pid that `parent` started: the program under strace.
pid_t child_of(pid_t parent) {
  const std::string path =
      "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
  const std::string children = read_file(path);
  return children.empty() ? -1 : static_cast<pid_t>(std::strtol(children.c_str(), nullptr, 10));
}

char state_of(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : '?';
}

bool sleeps_in_read(pid_t pid) {
  return state_of(pid) == 'S' && starts_with(read_file("/proc/" + std::to_string(pid) + "/syscall"),
                                             std::to_string(SYS_read) + " ");
}

// Waits until the traced program has taken all its input and sleeps in its
// next read; false when it ends first. Its pid goes to `program`.
bool wait_until_blocked(Child* strace, pid_t* program) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    int unread = 0;
    if (ioctl(strace->in, FIONREAD, &unread) != 0) return false;
    *program = child_of(strace->pid);
    if (unread == 0 && *program > 0 && sleeps_in_read(*program)) return true;
    const char state = state_of(strace->pid);
    if (state == 'Z' || state == '?') return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Runs the program of `scenario` under strace with `options` (its listing
// goes to `log`).
Result run_traced(const Scenario& scenario, const std::string& log,
                  const std::vector<std::string>& options) {
  std::vector<std::string> args = {"-f", "-qq", "-o", log};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(BINARY);
  Options streams;
  switch (scenario.kind) {
    case Kind::disk_file:
      args.push_back("quotes.qtx");
      return run_process(STRACE, args);
    case Kind::pipe:
      args.push_back("/dev/stdin");
      streams.stdin_mode = StdinMode::bytes;
      streams.stdin_bytes = scenario.input;
      return run_process(STRACE, args, streams);
    case Kind::interrupted:
      break;
  }
  args.push_back("/dev/stdin");
  streams.stdin_mode = StdinMode::held_pipe;
  Child child;
  if (!start_process(STRACE, args, streams, &child)) {
    Result failed;
    failed.problem = child.problem;
    return failed;
  }
  pid_t program = -1;
  if (feed_stdin(&child, scenario.input) && wait_until_blocked(&child, &program))
    kill(program, SIGINT);
  return finish_process(&child);
}

std::string name_of(const Scenario& scenario) {
  return scenario.kind == Kind::disk_file ? "quotes.qtx" : "/dev/stdin";
}

// "\r\n<name> has <n> quotes.\r\n" with 0 <= n <= quotes.
bool is_count_so_far(const std::string& out, const std::string& name, long long quotes) {
  const std::string head = "\r\n" + name + " has ";
  const std::string tail = " quotes.\r\n";
  if (!starts_with(out, head) || out.size() < head.size() + tail.size() + 1 ||
      out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  const std::string digits = out.substr(head.size(), out.size() - head.size() - tail.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18 ||
      (digits.size() > 1 && digits[0] == '0'))
    return false;
  return std::stoll(digits) <= quotes;
}

// The interruption's message, or a fallback for a lookup that failed.
bool is_message(const std::string& err) {
  const std::string unreadable = std::string(LOOKUP_ERROR_TEXT) + "(2)\r\n";
  const std::string text = CTRL_C_TEXT;
  if (err == text + "\r\n" || err == std::string(NO_MESSAGE_FILE_TEXT) + "\r\n") return true;
  // What was read of the text before the failure.
  if (!starts_with(err, unreadable) || err.size() < unreadable.size() + 2) return false;
  const std::string got = err.substr(unreadable.size(), err.size() - unreadable.size() - 2);
  return starts_with(text, got) && err.compare(err.size() - 2, 2, "\r\n") == 0;
}

// Whether `r`, the run with call `at` of `listing` made to fail with `error`,
// ends as the program's rules allow; `normal` is the run without the fault.
bool ends_as_allowed(const Scenario& scenario, const Listing& listing, size_t at, int error,
                     const Result& r, const Result& normal) {
  if (!r.problem.empty()) return false;
  if (r.exited == normal.exited && r.status == normal.status && r.out == normal.out &&
      r.err == normal.err)
    return true;
  const std::string& call = listing.calls[at].name;
  if (at > listing.signal) {
    // In the interruption's handler, where a failed lookup has its fallbacks
    // and a failed write leaves part of what it wrote.
    if (!r.exited || r.status != 99 || !r.out.empty()) return false;
    return is_message(r.err) ||
           (call == "write" && starts_with(normal.err, r.err) && r.err.size() < normal.err.size());
  }
  // A call cut short by a signal is made again: nothing may change.
  if (error == EINTR) return false;
  if (call == "write")
    return r.exited && r.status == normal.status && starts_with(normal.out, r.out) &&
           starts_with(normal.err, r.err);
  const std::string name = name_of(scenario);
  const std::string& line = listing.calls[at].line;
  const bool on_the_file = at > listing.open && at < listing.first_read &&
                           (starts_with(line, call + "(" + listing.fd + ",") ||
                            starts_with(line, call + "(" + listing.fd + ")"));
  // Once the file has opened, a call on it that fails is a failed read; a
  // writer's lock (EWOULDBLOCK) is a file that does not open.
  if (on_the_file && !(call == "flock" && error == EWOULDBLOCK))
    return r.exited && r.status == 2 && r.out == report(name, 0) &&
           r.err == "saytally: " + name + ": " + std::strerror(error) + "\r\n";
  if (at >= listing.open && at < listing.first_read)
    return r.exited && r.status == 0 && r.out == report(name, 0) && r.err.empty();
  if (call == "read" && at >= listing.first_read && at < listing.signal)
    return r.exited && r.status == 2 && is_count_so_far(r.out, name, scenario.quotes) &&
           r.err == "saytally: " + name + ": " + std::strerror(error) + "\r\n";
  return false;
}

// Errors injected into these are no fault the kernel could give. brk has no
// error return: it fails by leaving the break where it was, and the C library
// reads any other result as the new break. rt_sigprocmask fails only for a
// bad `how` or address; given one, the signals held back at start would stay
// so, and the run could not be interrupted.
bool is_never_failing(const std::string& call) {
  return call == "brk" || call == "rt_sigprocmask";
}

// For gtest's messages: the name, not the bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
  *out << scenario.name;
}

// Why strace cannot inject faults into the program here, or empty.
std::string why_strace_cannot() {
  if (!launcher_words().empty()) return "strace would trace the launcher, not the program";
#ifdef SAYTALLY_SANITIZED
  return "the sanitizer runtime's own calls would take the injected errors";
#endif
  if (access(STRACE.c_str(), X_OK) != 0) return "no " + STRACE;
  const Result probe = run_process(STRACE, {"-o", "/dev/null", "/bin/true"});
  if (!probe.exited || probe.status != 0) return "strace cannot trace here: " + escaped(probe.err);
  return "";
}

class FaultSweep : public testing::TestWithParam<Scenario> {};

TEST_P(FaultSweep, EveryCallFailingEndsAsAllowed) {
  if (const std::string why = why_strace_cannot(); !why.empty()) GTEST_SKIP() << why;
  const Scenario& scenario = GetParam();
  TempDir dir;
  ASSERT_TRUE(dir.create());
  ASSERT_TRUE(dir.write("quotes.qtx", scenario.input));
  const std::string log = dir.path() + "/strace.log";
  const auto started = std::chrono::steady_clock::now();

  const Result normal = run_traced(scenario, log, {});
  const std::string name = name_of(scenario);
  if (scenario.kind == Kind::interrupted) {
    ASSERT_EQ(shown(normal), shown({"", std::string(CTRL_C_TEXT) + "\r\n", true, 99, 0, ""}));
  } else {
    ASSERT_EQ(shown(normal), shown({report(name, scenario.quotes), "", true, 0, 0, ""}));
  }
  const std::string traced = read_file(log);
  const Listing listing = parse(traced, name);
  ASSERT_FALSE(listing.calls.empty()) << "no SIGINT set-up in the listing:\n" << traced;
  ASSERT_NE(listing.first_read, std::string::npos) << "no read of the file:\n" << traced;
  ASSERT_EQ(listing.signal != std::string::npos, scenario.kind == Kind::interrupted) << traced;

  int cases = 0;
  int injected = 0;
  std::map<std::string, int> seen;
  for (size_t at = 0; at < listing.calls.size(); ++at) {
    const Call& call = listing.calls[at];
    if (call.name.empty() || is_never_failing(call.name) || ++seen[call.name] > OCCURRENCES)
      continue;
    const int when = listing.before.count(call.name) ? listing.before.at(call.name) : 0;
    for (const auto& error : ERRORS) {
      const std::string inject = "inject=" + call.name + ":error=" + error.name +
                                 ":when=" + std::to_string(when + seen[call.name]);
      const Result r = run_traced(scenario, log, {"-e", "trace=" + call.name, "-e", inject});
      ++cases;
      if (read_file(log).find("(INJECTED)") != std::string::npos) ++injected;
      if (ends_as_allowed(scenario, listing, at, error.code, r, normal)) continue;
      ADD_FAILURE() << call.name << " #" << seen[call.name] << " failing with " << error.name
                    << " (strace -e " << inject << "), " << scenario.name
                    << ":\n  the call: " << call.line.substr(0, 120) << "\n  came out: " << shown(r)
                    << "\n  normally: " << shown(normal);
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%s: %d cases, %d with the error injected, %.1f s\n", scenario.name, cases, injected,
              took.count());
}

// Faults past the sweep's one failing call, each with the one way it must
// end: writes refused for good (EAGAIN, though the output polls writable) are
// failed writes, in the report and in the handler's message alike; the
// handler's open of the message file, cut short (EINTR), is made again.
TEST(LastingFaults, EndAsStated) {
  if (const std::string why = why_strace_cannot(); !why.empty()) GTEST_SKIP() << why;
  const Scenario& disk_file = SCENARIOS[0];
  const Scenario& interrupted = SCENARIOS[2];
  const std::string message = std::string(CTRL_C_TEXT) + "\r\n";
  const struct {
    const char* name;
    const Scenario& scenario;
    const char* error;
    bool every_write;  // else the message file's open alone
    Result expected;
  } cases[] = {
      {"every write refused, the report", disk_file, "EAGAIN", true, {"", "", true, 0, 0, ""}},
      {"every write refused, the message", interrupted, "EAGAIN", true, {"", "", true, 99, 0, ""}},
      {"the message file's open cut short",
       interrupted,
       "EINTR",
       false,
       {"", message, true, 99, 0, ""}},
  };
  TempDir dir;
  ASSERT_TRUE(dir.create());
  const std::string log = dir.path() + "/strace.log";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(dir.write("quotes.qtx", c.scenario.input));
    std::string call = "write";
    std::string when;
    if (!c.every_write) {
      ASSERT_EQ(run_traced(c.scenario, log, {}).status, 99);
      const std::string traced = read_file(log);
      const Listing listing = parse(traced, name_of(c.scenario));
      ASSERT_NE(listing.signal, std::string::npos) << traced;
      size_t at = listing.signal;
      while (at < listing.calls.size() &&
             listing.calls[at].line.find("saytally.msg\"") == std::string::npos)
        ++at;
      ASSERT_LT(at, listing.calls.size()) << "no open of the message file:\n" << traced;
      call = listing.calls[at].name;
      int occurrence = listing.before.count(call) ? listing.before.at(call) : 0;
      for (size_t k = 0; k <= at; ++k) occurrence += listing.calls[k].name == call;
      when = ":when=" + std::to_string(occurrence);
    }
    const std::string inject = "inject=" + call + ":error=" + c.error + when;
    const Result r = run_traced(c.scenario, log, {"-e", "trace=" + call, "-e", inject});
    const std::string traced = read_file(log);
    EXPECT_NE(traced.find("(INJECTED)"), std::string::npos) << "strace -e " << inject;
    EXPECT_EQ(shown(r), shown(c.expected)) << "strace -e " << inject;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultSweep, testing::ValuesIn(SCENARIOS),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
