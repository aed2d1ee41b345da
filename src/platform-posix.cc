// SPDX-License-Identifier: MIT
// The platform services on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform.h"

static_assert(PATH_MAX <= FULL_PATH_CAPACITY, "full path buffers are too small");

// Whether a file of `mode` opens as text, and as which kind: not a directory.
// Not static, so that the tests can check it: a block device is rarely at hand.
bool text_kind_of(mode_t mode, TextKind* kind);

namespace {

// Makes a call again while a signal cuts it short (EINTR): one that we do not
// catch, or a stop and continue. Each call here fails with a negative result.
template <typename Call>
auto again_on_eintr(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

int fd_of(void* context) {
  return static_cast<int>(reinterpret_cast<intptr_t>(context));
}

int read_fd(void* context, unsigned char* buffer, int size) {
  const ssize_t got =
      again_on_eintr([&] { return read(fd_of(context), buffer, static_cast<size_t>(size)); });
  // No more than `size`, an int, was asked for.
  return got >= 0 ? static_cast<int>(got) : -errno;
}

int close_fd(void* context) {
  return close(fd_of(context)) == 0 ? 0 : -errno;
}

ByteSource fd_source(int fd) {
  return ByteSource{reinterpret_cast<void*>(static_cast<intptr_t>(fd)), read_fd, close_fd};
}

// The quote file's handle while it is open, else -1: an interruption frees it
// for the message file, as the run no longer needs it.
static_assert(std::numeric_limits<sig_atomic_t>::min() <= -1 &&
                  std::numeric_limits<sig_atomic_t>::max() >= std::numeric_limits<int>::max(),
              "a handle must fit in a sig_atomic_t");
volatile sig_atomic_t quote_fd = -1;

// Closed before it is forgotten: a handler that comes in between closes a
// free number, which nothing can have taken since.
int close_quote_fd(void* context) {
  const int result = close_fd(context);
  quote_fd = -1;
  return result;
}

void free_quote_fd() {
  const int fd = quote_fd;
  quote_fd = -1;
  if (fd >= 0) close(fd);
}

// The handle that the next open will yield, the lowest one not in use, or -1.
// Asked of each in turn without opening one: a handle of ours that is open
// but not yet noted is the very window this is for.
int next_free_handle() {
  int fd = 0;
  while (fcntl(fd, F_GETFD) != -1) ++fd;
  return errno == EBADF ? fd : -1;
}

int open_once(const char* path) {
  // Noted as the quote file's before the open: an interruption that comes
  // after the open but before its result is kept still frees the handle.
  // Before the open it closes a free number, which is harmless.
  quote_fd = next_free_handle();
  // O_NOCTTY: opening a terminal must not make it ours.
  const int fd = again_on_eintr([&] { return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  quote_fd = fd;
  return fd;
}

bool raise_handle_limit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= limit.rlim_max) return false;
  rlim_t raised = limit.rlim_cur + 64;
  limit.rlim_cur = raised < limit.rlim_max ? raised : limit.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// A full pipe or terminal that was set non-blocking is not a failed write:
// wait until it takes more.
bool wait_until_writable(int fd) {
  struct pollfd entry = {fd, POLLOUT, 0};
  const int ready = again_on_eintr([&] { return poll(&entry, 1, -1); });
  return ready > 0 && (entry.revents & (POLLERR | POLLNVAL)) == 0;
}

// Rounds in a row in which the output was said to be writable and still
// refused the write: past them the write has failed, so that a refusal that
// never ends cannot hold the run, or an interruption's end, for ever.
enum { REFUSALS_WHEN_WRITABLE = 100 };

void write_all(int fd, const char* data, size_t size) {
  int refusals = 0;
  bool polled = false;
  while (size > 0) {
    const ssize_t put = again_on_eintr([&] { return write(fd, data, size); });
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (polled && ++refusals >= REFUSALS_WHEN_WRITABLE) return;
      if (!wait_until_writable(fd)) return;
      polled = true;
      continue;
    }
    if (put <= 0) return;
    data += put;
    size -= static_cast<size_t>(put);
    refusals = 0;
    polled = false;
  }
}

void (*interrupt_handler)(Interruption what);
volatile sig_atomic_t interrupted_status;

const int INTERRUPTING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
// Those of them that we catch: the others were ignored at start.
sigset_t interrupting;

void end_now(int) {
  _exit(interrupted_status);
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// However long the handler then waits, SIGALRM ends the run in time.
void arm_deadline() {
  set_handler(SIGALRM, end_now);
  sigset_t alarm_only;
  sigemptyset(&alarm_only);
  sigaddset(&alarm_only, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
  alarm(INTERRUPTION_SECONDS);
}

// The program's own path, links resolved, found at start-up so that the
// handler needs no system call for it; empty when it cannot be had.
char start_path[PATH_MAX];

void note_start_path() {
  const ssize_t length = readlink("/proc/self/exe", start_path, sizeof start_path);
  // A path that fills the buffer may have been cut short.
  if (length > 0 && static_cast<size_t>(length) < sizeof start_path) {
    start_path[length] = '\0';
    return;
  }
  // No /proc: the name given to exec, relative to the working directory at start.
  const char* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (name == nullptr || realpath(name, start_path) == nullptr) start_path[0] = '\0';
}

void on_signal(int signal_number) {
  arm_deadline();
  free_quote_fd();
  Interruption what = Interruption::ended;
  if (signal_number == SIGINT) what = Interruption::ctrl_c;
  if (signal_number == SIGQUIT) what = Interruption::quit_key;
  interrupt_handler(what);
}

}  // namespace

bool text_kind_of(mode_t mode, TextKind* kind) {
  if (S_ISDIR(mode)) return false;
  // A block device is read as a disk file is: it has an end, and a place.
  *kind = S_ISREG(mode) || S_ISBLK(mode) ? TextKind::disk : TextKind::stream;
  return true;
}

bool platform_open_read(const char* name, size_t length, ByteSource* source, TextKind* kind,
                        int* error) {
  *error = 0;
  // The name as given, relative to the working directory: its full path would
  // fail where a parent of that directory may not be searched by the user, and
  // folding ".." in the text could name another file than the kernel opens.
  if (length >= PATH_MAX) return false;
  char path[PATH_MAX];
  std::memcpy(path, name, length);
  path[length] = '\0';
  int fd = open_once(path);
  if (fd < 0 && errno == EMFILE && raise_handle_limit()) fd = open_once(path);
  if (fd < 0) return false;

  // From here the file has opened: a call that fails on it is a failed
  // read (its errno), a directory or a writer's lock a file that does not
  // open (0).
  int failure = 0;
  struct stat st = {};
  TextKind text_kind = TextKind::stream;
  if (again_on_eintr([&] { return fstat(fd, &st); }) != 0)
    failure = -errno;
  else if (!text_kind_of(st.st_mode, &text_kind))
    failure = 1;
  // A shared flock keeps out writers that flock; where such locks are not
  // supported we go on without.
  if (failure == 0 && S_ISREG(st.st_mode) &&
      again_on_eintr([&] { return flock(fd, LOCK_SH | LOCK_NB); }) != 0 &&
      errno != ENOLCK && errno != EOPNOTSUPP && errno != EINVAL)
    failure = errno == EWOULDBLOCK ? 1 : -errno;
  const bool disk = text_kind == TextKind::disk;
  if (failure == 0 && disk && again_on_eintr([&] { return lseek(fd, 0, SEEK_SET); }) != 0)
    failure = -errno;
  if (failure != 0) {
    close(fd);
    quote_fd = -1;
    if (failure < 0) *error = failure;
    return false;
  }
  *source = fd_source(fd);
  source->close = close_quote_fd;
  *kind = disk ? TextKind::disk : TextKind::stream;
  return true;
}

const char* platform_error_text(int code) {
  return std::strerror(-code);
}

bool platform_stdout_is_char_device() {
  struct stat st;
  return fstat(STDOUT_FILENO, &st) == 0 && S_ISCHR(st.st_mode);
}

void platform_write_stdout(const char* data, size_t size) {
  write_all(STDOUT_FILENO, data, size);
}

void platform_write_stderr(const char* data, size_t size) {
  write_all(STDERR_FILENO, data, size);
}

void platform_catch_interrupts(void (*on_interrupt)(Interruption what), int status) {
  interrupt_handler = on_interrupt;
  interrupted_status = status;
  note_start_path();
  // A closed pipe or the file-size limit on an output must not end the run:
  // writes just fail.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  sigemptyset(&interrupting);
  for (int signal_number : INTERRUPTING_SIGNALS) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a background job)
    // stays ignored.
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    set_handler(signal_number, on_signal);
    sigaddset(&interrupting, signal_number);
  }
}

void platform_end_interrupted(const char* message, size_t size) {
  for (int signal_number : INTERRUPTING_SIGNALS) {
    if (sigismember(&interrupting, signal_number) != 1) continue;
    // Ignoring a signal drops it where it waits.
    signal(signal_number, SIG_IGN);
    set_handler(signal_number, end_now);
  }
  // A background run on a terminal that stops its writers (stty tostop):
  // the write fails rather than stopping the run past its deadline.
  signal(SIGTTOU, SIG_IGN);
  sigprocmask(SIG_UNBLOCK, &interrupting, nullptr);
  write_all(STDERR_FILENO, message, size);
  _exit(interrupted_status);
}

bool platform_program_dir(char* out, size_t out_size) {
  size_t length = std::strlen(start_path);
  while (length > 0 && start_path[length - 1] != '/') --length;
  if (length == 0 || length >= out_size) return false;
  std::memcpy(out, start_path, length);
  out[length] = '\0';
  return true;
}

OpenOutcome platform_open_no_wait(const char* path, ByteSource* source) {
  // O_NONBLOCK: a FIFO in the file's place must not stop the run for good.
  const auto open_now = [path] {
    return again_on_eintr(
        [path] { return open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  };
  int fd = open_now();
  if (fd < 0 && errno == EMFILE && raise_handle_limit()) fd = open_now();
  if (fd < 0)
    return errno == ENOENT || errno == ENOTDIR ? OpenOutcome::missing : OpenOutcome::failed;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return OpenOutcome::failed;
  }
  *source = fd_source(fd);
  return OpenOutcome::opened;
}
