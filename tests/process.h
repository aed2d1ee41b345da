// SPDX-License-Identifier: MIT
// Runs a program as a child process, without a shell, with chosen standard
// streams, and collects everything it writes and how it ended.
//
//   Result r = run_process(binary, {"quotes.qtx"});
//
// or, to talk to it while it runs (StdinMode::held_pipe):
//
//   Child c;
//   start_process(binary, {"/dev/stdin"}, options, &c);
//   feed_stdin(&c, "a\r\n");
//   wait_until_reading(&c);
//   kill(c.pid, SIGINT);
//   Result r = finish_process(&c);
//
// The child starts with SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ
// at their default action (but for Options::ignored_signal) and no signal
// blocked, whatever this process inherited. From
// the first start on, this process ignores SIGPIPE, so that a child that stops
// reading its input does not kill the test, and has SIGCHLD at its default.
// A child started with standard input or output closed gets no LD_PRELOAD:
// a preloaded library would take that handle.
#ifndef SAYTALLY_TESTS_PROCESS_H_
#define SAYTALLY_TESTS_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

enum class StdinMode {
  null_device,  // /dev/null
  bytes,        // a pipe that delivers Options::stdin_bytes, then its end
  held_pipe,    // a pipe that stays open: feed_stdin writes to it
  closed,       // fd 0 closed
};

enum class StdoutMode {
  capture,      // a pipe, read into Result::out
  broken_pipe,  // a pipe whose read end is already closed
  full_device,  // /dev/full
  full_pipe,    // a pipe set non-blocking and already full: read into Result::out
  file,         // Options::stdout_file, made empty first
  closed,       // fd 1 closed
};

struct Options {
  StdinMode stdin_mode = StdinMode::null_device;
  std::string stdin_bytes;
  StdoutMode stdout_mode = StdoutMode::capture;
  std::string working_dir;  // empty: this process's own
  int ignored_signal = 0;   // a signal the child starts with ignored, as under nohup
  std::string stdout_file;  // for StdoutMode::file
  std::string stderr_file;  // not empty: standard error goes there, made empty first
  // Not -1: standard error is a copy of this handle of ours, which we never read.
  int stderr_handle = -1;
  // A limit the child starts with (setrlimit); negative: as inherited.
  long long file_size_limit = -1;  // bytes
  // No LD_PRELOAD for the child: a library preloaded into every program (as
  // faketime's) is none of the program's and fails under limits of its own.
  bool without_preload = false;
};

struct Result {
  std::string out;      // empty unless StdoutMode::capture
  std::string err;      // standard error, unless Options::stderr_file or stderr_handle
  bool exited = false;  // ended by exit; `status` is then its exit status
  int status = -1;
  int signal = 0;       // the signal that ended it, when it did not exit
  std::string problem;  // what went wrong on this side, if anything (empty: nothing)
};

// A running child. Only finish_process releases it.
struct Child {
  pid_t pid = -1;
  int in = -1;   // write end of its stdin pipe, or -1
  int out = -1;  // read end of its stdout pipe, or -1
  int err = -1;  // read end of its stderr pipe
  std::string pending_in;
  std::string out_text;  // output taken so far
  std::string err_text;
  std::string problem;
};

// $SAYTALLY_LAUNCHER split at blanks: the command that runs the program under
// test, its first word a full path (/usr/bin/wine, or a qemu program with
// -L /usr/<triplet>), or nothing when the program runs as it is.
std::vector<std::string> launcher_words();

// Starts `program` with argv {program, args...}, through the launcher when
// there is one. Fails, with child->problem set, when the child could not be
// set up; an exec failure shows as exit 127.
bool start_process(const std::string& program, const std::vector<std::string>& args,
                   const Options& options, Child* child);

// Writes all of `bytes` to the stdin of a child started with held_pipe.
bool feed_stdin(Child* child, std::string_view bytes);

// For held_pipe: waits until the child has taken every byte fed so far and is
// asleep again, that is blocked in its next read. Fails if it ended instead.
bool wait_until_reading(Child* child);

// Sets the child's limit of open files to the lowest handle number it has
// free, so that its next open finds the table full, and its hard limit `room`
// above that. Counted from what it holds now, not at exec: a preloaded
// library (faketime's) opens handles of its own after exec. For a child that
// opens nothing meanwhile, such as one blocked in a read.
bool fill_handle_table(Child* child, long long room);

// Waits, keeping its stdin open, until the child has ended by itself; takes
// its output meanwhile. Fails if it is still running long after its last sign
// of life. finish_process then yields how it ended.
bool wait_until_ended(Child* child);

// Closes the child's stdin (after sending what is pending), reads its output
// to the end and waits for it. A child that is still running long after its
// last sign of life is killed (SIGKILL), so that a hang fails instead of
// blocking the suite.
Result finish_process(Child* child);

// The program under test: $SAYTALLY_BINARY where it is set (another build, such
// as saytally.exe, run through SAYTALLY_LAUNCHER), else `built`. Made absolute
// while the tests start, since they run it from directories of their own.
std::string binary_under_test(const std::string& built);

Result run_process(const std::string& program, const std::vector<std::string>& args,
                   const Options& options = {});

#endif  // SAYTALLY_TESTS_PROCESS_H_
