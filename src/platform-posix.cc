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

#include <atomic>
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

// Rounds in a row in which the output was said to be writable and still
// refused the write: past them the write has failed, so that a refusal that
// never ends cannot hold the run, or an interruption's end, for ever.
enum { REFUSALS_WHEN_WRITABLE = 100 };

// Writes all of data[0, size) that `fd` takes and ignores failures. It writes
// only once poll says the output takes more, so that it waits in poll, never
// in a write: a full pipe or terminal, set non-blocking or not, is waited
// for, not a failed write. `waiting_mask`, where given, is the signal mask
// while it waits: an interruption's message lets the interrupting signals in
// there alone.
void write_all(int fd, const char* data, size_t size, const sigset_t* waiting_mask = nullptr) {
  int refusals = 0;
  while (size > 0) {
    struct pollfd entry = {fd, POLLOUT, 0};
    if (again_on_eintr([&] { return poll(&entry, 1, 0); }) == 0) {
      if (again_on_eintr([&] { return ppoll(&entry, 1, nullptr, waiting_mask); }) <= 0) return;
    }
    if ((entry.revents & (POLLERR | POLLNVAL)) != 0) return;
    const ssize_t put = again_on_eintr([&] { return write(fd, data, size); });
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (++refusals >= REFUSALS_WHEN_WRITABLE) return;
      continue;
    }
    if (put <= 0) return;
    data += put;
    size -= static_cast<size_t>(put);
    refusals = 0;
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

// The program's own path, links resolved; empty when it cannot be had.
// Found once the handlers are set, or by a handler that comes before.
char start_path[PATH_MAX];
volatile sig_atomic_t start_path_noted = 0;

// `may_resolve`: realpath is no call for a handler, so a handler without
// /proc takes only a name given to exec as a full path.
void note_start_path(bool may_resolve) {
  const ssize_t length = readlink("/proc/self/exe", start_path, sizeof start_path);
  // A path that fills the buffer may have been cut short.
  if (length > 0 && static_cast<size_t>(length) < sizeof start_path) {
    start_path[length] = '\0';
  } else {
    // No /proc: the name given to exec, relative to the working directory.
    const char* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    const size_t size = name != nullptr ? std::strlen(name) : 0;
    if (may_resolve && name != nullptr) {
      if (realpath(name, start_path) == nullptr) start_path[0] = '\0';
    } else if (size > 0 && name[0] == '/' && size < sizeof start_path) {
      std::memcpy(start_path, name, size + 1);
    } else {
      start_path[0] = '\0';
    }
  }
  // A handler that sees the note must find the whole path before it.
  std::atomic_signal_fence(std::memory_order_release);
  start_path_noted = 1;
}

// Ignoring a signal drops it where it waits; the interrupting signals stay
// held back all the same.
void drop_waiting_interruptions() {
  for (int signal_number : INTERRUPTING_SIGNALS) {
    if (sigismember(&interrupting, signal_number) != 1) continue;
    struct sigaction current;
    sigaction(signal_number, nullptr, &current);
    signal(signal_number, SIG_IGN);
    sigaction(signal_number, &current, nullptr);
  }
}

// Whether `size` more bytes fit below the file-size limit on `fd`: a file
// that has room for part of the message gets none of it.
bool fits_size_limit(int fd, size_t size) {
  struct rlimit limit;
  struct stat st;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return true;
  const int flags = fcntl(fd, F_GETFL);
  const off_t at = flags != -1 && (flags & O_APPEND) != 0 ? st.st_size : lseek(fd, 0, SEEK_CUR);
  return at < 0 || static_cast<rlim_t>(at) + size <= limit.rlim_cur;
}

// The interruption's message, written while every interrupting signal is
// held back, so that no burst of them can cut it off: they are let in only
// while the output cannot take it, and one that comes then ends the run at
// once.
void write_message(int fd, const char* data, size_t size) {
  sigset_t waiting_mask;
  sigprocmask(SIG_SETMASK, nullptr, &waiting_mask);
  for (int signal_number : INTERRUPTING_SIGNALS) sigdelset(&waiting_mask, signal_number);
  write_all(fd, data, size, &waiting_mask);
}

void on_signal(int signal_number) {
  // The handler's mask holds them back already; qemu-riscv64 does not
  // apply it, so the handler says it once more, first.
  sigprocmask(SIG_BLOCK, &interrupting, nullptr);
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
      again_on_eintr([&] { return flock(fd, LOCK_SH | LOCK_NB); }) != 0 && errno != ENOLCK &&
      errno != EOPNOTSUPP && errno != EINVAL)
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
  // Held back from the first call on, so that one that comes before its
  // handler is set waits for it; let in as they were at start once all are.
  sigset_t all_of_them, at_start;
  sigemptyset(&all_of_them);
  for (int signal_number : INTERRUPTING_SIGNALS) sigaddset(&all_of_them, signal_number);
  sigprocmask(SIG_BLOCK, &all_of_them, &at_start);
  interrupt_handler = on_interrupt;
  interrupted_status = status;
  sigemptyset(&interrupting);
  for (int signal_number : INTERRUPTING_SIGNALS) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a background job)
    // stays ignored.
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaddset(&interrupting, signal_number);
  }
  for (int signal_number : INTERRUPTING_SIGNALS)
    if (sigismember(&interrupting, signal_number) == 1) set_handler(signal_number, on_signal);
  sigprocmask(SIG_SETMASK, &at_start, nullptr);
  // A closed pipe or the file-size limit on an output must not end the run:
  // writes just fail.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  note_start_path(true);
}

void platform_end_interrupted(const char* message, size_t size) {
  drop_waiting_interruptions();
  for (int signal_number : INTERRUPTING_SIGNALS)
    if (sigismember(&interrupting, signal_number) == 1) set_handler(signal_number, end_now);
  // A background run on a terminal that stops its writers (stty tostop):
  // the write goes out rather than stopping the run past its deadline.
  signal(SIGTTOU, SIG_IGN);
  if (fits_size_limit(STDERR_FILENO, size)) write_message(STDERR_FILENO, message, size);
  _exit(interrupted_status);
}

bool platform_program_dir(char* out, size_t out_size) {
  if (!start_path_noted) note_start_path(false);
  std::atomic_signal_fence(std::memory_order_acquire);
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
