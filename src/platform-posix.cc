// SPDX-License-Identifier: MIT
// The platform services on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "platform.h"

static_assert(PATH_MAX <= FULL_PATH_CAPACITY, "full path buffers are too small");

namespace {

int fd_of(void* context) {
  return static_cast<int>(reinterpret_cast<intptr_t>(context));
}

int64_t read_fd(void* context, unsigned char* buffer, int size) {
  for (;;) {
    ssize_t got = read(fd_of(context), buffer, static_cast<size_t>(size));
    if (got >= 0) return got;
    if (errno != EINTR) return -errno;
  }
}

int close_fd(void* context) {
  return close(fd_of(context)) == 0 ? 0 : -errno;
}

ByteSource fd_source(int fd) {
  return ByteSource{reinterpret_cast<void*>(static_cast<intptr_t>(fd)), read_fd, close_fd};
}

int open_once(const char* path) {
  for (;;) {
    // O_NOCTTY: opening a terminal must not make it ours.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

bool raise_handle_limit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur >= limit.rlim_max) return false;
  rlim_t raised = limit.rlim_cur + 64;
  limit.rlim_cur = raised < limit.rlim_max ? raised : limit.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    data += put;
    size -= static_cast<size_t>(put);
  }
}

void (*interrupt_handler)(int message_number);

void on_signal(int signal_number) {
  int message = MESSAGE_ENDED;
  if (signal_number == SIGINT) message = MESSAGE_CTRL_C;
  if (signal_number == SIGQUIT) message = MESSAGE_CTRL_BREAK;
  interrupt_handler(message);
  _exit(99);
}

}  // namespace

bool platform_full_path(const char* name, size_t length, char* out, size_t out_size) {
  if (out_size > PATH_MAX) out_size = PATH_MAX;
  if (length >= PATH_MAX || out_size == 0) return false;
  size_t used = 0;
  // Only the working directory goes in front: folding ".." or resolving links
  // could name another file than the kernel would open. Where the working
  // directory cannot be had or is too deep to go in front, the name stays
  // relative to it: the same file, and one the kernel can still open.
  if (name[0] != '/' && getcwd(out, out_size) != nullptr) {
    used = std::strlen(out);
    if (out[used - 1] != '/') out[used++] = '/';
    if (length + 1 > out_size - used) used = 0;
  }
  if (length + 1 > out_size) return false;
  std::memcpy(out + used, name, length);
  out[used + length] = '\0';
  return true;
}

bool platform_open_read(const char* full_path, ByteSource* source, TextKind* kind) {
  int fd = open_once(full_path);
  if (fd < 0 && errno == EMFILE && raise_handle_limit()) fd = open_once(full_path);
  if (fd < 0) return false;

  struct stat st = {};
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  // A shared lock keeps out writers that lock; where locks are not
  // supported we go on without.
  if (ok && S_ISREG(st.st_mode) && flock(fd, LOCK_SH | LOCK_NB) != 0)
    ok = errno != EWOULDBLOCK && errno != EINTR;
  const bool disk = S_ISREG(st.st_mode) || S_ISBLK(st.st_mode);
  if (ok && disk) ok = lseek(fd, 0, SEEK_SET) == 0;
  if (!ok) {
    close(fd);
    return false;
  }
  *source = fd_source(fd);
  *kind = disk ? TextKind::disk : TextKind::device;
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

void platform_catch_interrupts(void (*on_interrupt)(int message_number)) {
  interrupt_handler = on_interrupt;
  // A closed pipe on standard output must not end the run: writes just fail.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigfillset(&action.sa_mask);
  static const int SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  for (int signal_number : SIGNALS) {
    struct sigaction old;
    // A signal ignored by whoever started us (nohup, a background job)
    // stays ignored.
    if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

void platform_exit_now(int status) {
  _exit(status);
}

MessageLookup platform_find_message(int number, char* text, int capacity) {
  static const char RELATIVE[] = "/../share/saytally/saytally.msg";
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path)
    return {LookupOutcome::file_not_found, 0};
  while (length > 0 && path[length - 1] != '/') --length;
  if (length == 0) return {LookupOutcome::file_not_found, 0};
  --length;  // the directory, without its slash
  if (static_cast<size_t>(length) + sizeof RELATIVE > sizeof path)
    return {LookupOutcome::file_not_found, 0};
  std::memcpy(path + length, RELATIVE, sizeof RELATIVE);

  // Never wait here, with every signal held back: a FIFO in the file's place
  // would stop the interrupted run for good.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return {missing ? LookupOutcome::file_not_found : LookupOutcome::unreadable, 0};
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return {LookupOutcome::unreadable, 0};
  }
  ByteSource source = fd_source(fd);
  MessageLookup lookup = scan_messages(&source, number, text, capacity);
  close(fd);
  return lookup;
}
