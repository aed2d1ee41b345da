// SPDX-License-Identifier: MIT
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

// How long a child may go without any sign of life before it is taken as hung.
constexpr int STALL_LIMIT_MS = 60 * 1000;

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

std::string system_problem(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// Our descriptors must never be 0, 1 or 2: this process may have been started
// with those closed, and the child's dup2 onto them would then be a no-op that
// leaves close-on-exec set.
bool move_above_stdio(int* fd) {
  if (*fd > 2) return true;
  int moved = fcntl(*fd, F_DUPFD_CLOEXEC, 3);
  close(*fd);
  *fd = moved;
  return moved >= 0;
}

bool make_pipe(int* read_end, int* write_end) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  *read_end = fds[0];
  *write_end = fds[1];
  return move_above_stdio(read_end) && move_above_stdio(write_end);
}

bool open_device(const char* path, int flags, int* fd) {
  *fd = open(path, flags | O_CLOEXEC, 0644);
  return *fd >= 0 && move_above_stdio(fd);
}

bool set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void pause_briefly() {
  struct timespec pause = {0, 1000 * 1000};
  nanosleep(&pause, nullptr);
}

long long now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// What the child sets up between fork and exec, all made before the fork.
struct Setup {
  const char* program;
  char* const* argv;
  char* const* envp;
  int in, out, err;
  const char* working_dir;
  int ignored_signal;
  long long file_size_limit;
};

bool set_limit(int resource, long long soft, long long hard) {
  const struct rlimit limit = {static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
  return setrlimit(resource, &limit) == 0;
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_program(const Setup& setup) {
  static const int RESET[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  for (int signal_number : RESET) sigaction(signal_number, &action, nullptr);
  if (setup.ignored_signal != 0) signal(setup.ignored_signal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  if (setup.in >= 0) {
    dup2(setup.in, 0);
  } else {
    close(0);
  }
  if (setup.out >= 0) {
    dup2(setup.out, 1);
  } else {
    close(1);
  }
  dup2(setup.err, 2);

  static const char CHDIR_FAILED[] = "process: chdir failed\n";
  static const char EXEC_FAILED[] = "process: execve failed\n";
  static const char LIMIT_FAILED[] = "process: setrlimit failed\n";
  if (setup.working_dir != nullptr && chdir(setup.working_dir) != 0) {
    ssize_t ignored = write(2, CHDIR_FAILED, sizeof CHDIR_FAILED - 1);
    (void)ignored;
    _exit(126);
  }
  if (setup.file_size_limit >= 0 &&
      !set_limit(RLIMIT_FSIZE, setup.file_size_limit, setup.file_size_limit)) {
    ssize_t ignored = write(2, LIMIT_FAILED, sizeof LIMIT_FAILED - 1);
    (void)ignored;
    _exit(126);
  }
  execve(setup.program, setup.argv, setup.envp);
  ssize_t ignored = write(2, EXEC_FAILED, sizeof EXEC_FAILED - 1);
  (void)ignored;
  _exit(127);
}

// One pass over the pipes: sends pending input, takes what output there is.
// Yields false when nothing happened for `wait_ms` (or there is nothing left
// to watch).
bool pump(Child* c, int wait_ms) {
  struct pollfd fds[3];
  int count = 0;
  int in_slot = -1, out_slot = -1, err_slot = -1;
  if (c->in >= 0 && !c->pending_in.empty()) {
    in_slot = count;
    fds[count++] = {c->in, POLLOUT, 0};
  }
  if (c->out >= 0) {
    out_slot = count;
    fds[count++] = {c->out, POLLIN, 0};
  }
  if (c->err >= 0) {
    err_slot = count;
    fds[count++] = {c->err, POLLIN, 0};
  }
  if (count == 0) {
    pause_briefly();
    return false;
  }
  int ready = poll(fds, count, wait_ms);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;

  if (in_slot >= 0 && fds[in_slot].revents != 0) {
    ssize_t put = write(c->in, c->pending_in.data(), c->pending_in.size());
    if (put > 0) {
      c->pending_in.erase(0, static_cast<size_t>(put));
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      // The child stopped reading; what it did not take is simply not sent.
      c->pending_in.clear();
      close_fd(&c->in);
    }
  }
  struct {
    int slot;
    int* fd;
    std::string* text;
  } readers[] = {{out_slot, &c->out, &c->out_text}, {err_slot, &c->err, &c->err_text}};
  for (auto& r : readers) {
    if (r.slot < 0 || fds[r.slot].revents == 0) continue;
    char chunk[65536];
    ssize_t got = read(*r.fd, chunk, sizeof chunk);
    if (got > 0) {
      r.text->append(chunk, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
      close_fd(r.fd);
    }
  }
  return true;
}

// The state letter of /proc/<pid>/stat: R running, S asleep, Z ended, ...
char process_state(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return '?';
  char text[512];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return '?';
  text[got] = '\0';
  // The command name in parentheses may itself hold blanks and parentheses.
  const char* name_end = std::strrchr(text, ')');
  if (name_end == nullptr || name_end[1] != ' ') return '?';
  return name_end[2];
}

// Whether the child has ended, leaving it to be waited for; an error counts
// as ended, for waitpid to report.
bool has_ended(const Child* child) {
  siginfo_t info;
  info.si_pid = 0;
  if (waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return true;
  return info.si_pid == child->pid;
}

}  // namespace

std::vector<std::string> launcher_words() {
  std::vector<std::string> words;
  const char* launcher = std::getenv("SAYTALLY_LAUNCHER");
  if (launcher == nullptr) return words;
  for (const char* p = launcher; *p != '\0';) {
    const size_t length = std::strcspn(p, " ");
    if (length > 0) words.emplace_back(p, length);
    p += length;
    if (*p == ' ') ++p;
  }
  return words;
}

bool start_process(const std::string& program, const std::vector<std::string>& args,
                   const Options& options, Child* child) {
  *child = Child{};
  // Waiting for the child needs SIGCHLD at its default, which an ignored
  // SIGCHLD inherited from whoever started us would break.
  static const bool signals_set =
      signal(SIGPIPE, SIG_IGN) != SIG_ERR && signal(SIGCHLD, SIG_DFL) != SIG_ERR;
  (void)signals_set;

  // Everything the child needs is made before the fork.
  std::vector<std::string> launcher = launcher_words();
  std::vector<char*> argv;
  for (std::string& word : launcher) argv.push_back(word.data());
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // A library preloaded into every program (faketime's) opens handles of its
  // own after exec, at the lowest free numbers: a standard stream that the
  // child is to start without would then name that library's file.
  std::vector<char*> envp;
  const bool without_preload = options.without_preload || options.stdin_mode == StdinMode::closed ||
                               options.stdout_mode == StdoutMode::closed;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!without_preload || std::strncmp(*variable, "LD_PRELOAD=", 11) != 0)
      envp.push_back(*variable);
  }
  envp.push_back(nullptr);

  int child_in = -1, child_out = -1, child_err = -1;
  bool ok = true;
  switch (options.stdin_mode) {
    case StdinMode::null_device:
      ok = open_device("/dev/null", O_RDONLY, &child_in);
      break;
    case StdinMode::bytes:
    case StdinMode::held_pipe:
      ok = make_pipe(&child_in, &child->in) && set_nonblocking(child->in);
      if (options.stdin_mode == StdinMode::bytes) child->pending_in = options.stdin_bytes;
      break;
    case StdinMode::closed:
      break;
  }
  switch (options.stdout_mode) {
    case StdoutMode::capture:
      ok = ok && make_pipe(&child->out, &child_out);
      break;
    case StdoutMode::broken_pipe: {
      int read_end = -1;
      ok = ok && make_pipe(&read_end, &child_out);
      close_fd(&read_end);
      break;
    }
    case StdoutMode::full_device:
      ok = ok && open_device("/dev/full", O_WRONLY, &child_out);
      break;
    case StdoutMode::full_pipe:
      ok = ok && make_pipe(&child->out, &child_out) && set_nonblocking(child_out);
      if (ok) {
        const std::string filler(4096, 'f');
        while (write(child_out, filler.data(), filler.size()) > 0) {
        }
        // A page-sized write fails while smaller ones may still fit.
        while (write(child_out, "f", 1) > 0) {
        }
      }
      break;
    case StdoutMode::file:
      ok = ok && open_device(options.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, &child_out);
      break;
    case StdoutMode::closed:
      break;
  }
  if (options.stderr_handle >= 0) {
    child_err = fcntl(options.stderr_handle, F_DUPFD_CLOEXEC, 3);
    ok = ok && child_err >= 0;
  } else if (options.stderr_file.empty()) {
    ok = ok && make_pipe(&child->err, &child_err);
  } else {
    ok = ok && open_device(options.stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, &child_err);
  }
  const char* working_dir = options.working_dir.empty() ? nullptr : options.working_dir.c_str();

  if (ok) {
    child->pid = fork();
    if (child->pid == 0)
      become_program({argv[0], argv.data(), envp.data(), child_in, child_out, child_err,
                      working_dir, options.ignored_signal, options.file_size_limit});
    ok = child->pid > 0;
  }
  if (!ok) child->problem = system_problem("cannot start the child");
  close_fd(&child_in);
  close_fd(&child_out);
  close_fd(&child_err);
  if (!ok) {
    close_fd(&child->in);
    close_fd(&child->out);
    close_fd(&child->err);
  }
  return ok;
}

bool feed_stdin(Child* child, std::string_view bytes) {
  if (child->in < 0) return false;
  while (!bytes.empty()) {
    ssize_t put = write(child->in, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN) return false;
    struct pollfd fd = {child->in, POLLOUT, 0};
    if (poll(&fd, 1, STALL_LIMIT_MS) == 0) return false;
  }
  return true;
}

bool wait_until_reading(Child* child) {
  if (child->in < 0) return false;
  const long long give_up = now_ms() + STALL_LIMIT_MS;
  for (;;) {
    int unread = 0;
    if (ioctl(child->in, FIONREAD, &unread) != 0) {
      child->problem = system_problem("FIONREAD on the child's stdin");
      return false;
    }
    // Also while input is pending: a child that ended without reading it
    // leaves it there for good.
    const char state = process_state(child->pid);
    if (state == 'Z' || state == 'X' || state == '?') {
      child->problem = "the child ended before it was reading";
      return false;
    }
    // With its input drained, the child can only sleep in its next read.
    if (unread == 0 && state == 'S') return true;
    if (now_ms() > give_up) {
      child->problem = "the child never went back to reading";
      return false;
    }
    pause_briefly();
  }
}

bool fill_handle_table(Child* child, long long room) {
  const std::string fds = "/proc/" + std::to_string(child->pid) + "/fd/";
  struct stat entry;
  if (lstat(fds.c_str(), &entry) != 0) {
    child->problem = system_problem("the child's handles in /proc");
    return false;
  }
  // Its next handle would have this number or a higher one: all refused.
  long long lowest_free = 0;
  while (lstat((fds + std::to_string(lowest_free)).c_str(), &entry) == 0) ++lowest_free;
  if (errno != ENOENT) {
    child->problem = system_problem("the child's handles in /proc");
    return false;
  }
  const struct rlimit limit = {static_cast<rlim_t>(lowest_free),
                               static_cast<rlim_t>(lowest_free + room)};
  if (prlimit(child->pid, RLIMIT_NOFILE, &limit, nullptr) != 0) {
    child->problem = system_problem("prlimit on the child");
    return false;
  }
  return true;
}

bool wait_until_ended(Child* child) {
  long long last_sign = now_ms();
  for (;;) {
    siginfo_t info;
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(child->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      child->problem = system_problem("waitid");
      return false;
    }
    if (info.si_pid == child->pid) return true;
    if (pump(child, 1)) {
      last_sign = now_ms();
    } else if (now_ms() - last_sign > STALL_LIMIT_MS) {
      child->problem = "the child did not end by itself";
      return false;
    }
  }
}

Result finish_process(Child* child) {
  Result result;
  if (child->pending_in.empty()) close_fd(&child->in);
  long long last_sign = now_ms();
  bool killed = false;
  // Until the child has ended too: its output may go to files, not pipes.
  while (child->out >= 0 || child->err >= 0 || (child->pid > 0 && !has_ended(child))) {
    if (pump(child, 1000)) {
      last_sign = now_ms();
      if (child->pending_in.empty()) close_fd(&child->in);
    } else if (!killed && now_ms() - last_sign > STALL_LIMIT_MS) {
      kill(child->pid, SIGKILL);
      killed = true;
      child->problem = "the child hung and was killed";
    }
  }
  close_fd(&child->in);
  if (child->pid > 0) {
    int status = 0;
    pid_t done;
    do {
      done = waitpid(child->pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done == child->pid) {
      result.exited = WIFEXITED(status);
      if (result.exited) result.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    } else {
      child->problem = system_problem("waitpid");
    }
  }
  result.out = std::move(child->out_text);
  result.err = std::move(child->err_text);
  result.problem = child->problem;
  child->pid = -1;
  return result;
}

Result run_process(const std::string& program, const std::vector<std::string>& args,
                   const Options& options) {
  Child child;
  if (!start_process(program, args, options, &child)) {
    Result failed;
    failed.problem = child.problem;
    return failed;
  }
  return finish_process(&child);
}

std::string binary_under_test(const std::string& built) {
  const char* binary = std::getenv("SAYTALLY_BINARY");
  const std::string chosen = binary != nullptr && *binary != '\0' ? binary : built;
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(chosen, ignored);
  return absolute.empty() ? chosen : absolute.string();
}
