// SPDX-License-Identifier: MIT
// The services of the operating system that the program needs, one
// implementation per platform (platform-posix.cc, platform-win32.cc). Nothing
// here prints on its own or knows the program's texts; what the layer keeps
// of the run is said where it is kept: the quote file's handle (for the
// interruption to free) and the interruption's deadline and status.
#ifndef SAYTALLY_PLATFORM_H_
#define SAYTALLY_PLATFORM_H_

#include <cstddef>

#include "byte_source.h"

// Room, terminator included, for the program's own path and for its message
// file's path: bytes of UTF-8, and on Windows also UTF-16 units. PATH_MAX on
// Linux; Windows takes longer paths (32,767 units in the \\?\ form), but a
// program installed that deep finds no message file.
enum { FULL_PATH_CAPACITY = 4096 };

// Opens the existing file of the `length` bytes at `name` (not zero-
// terminated; UTF-8 where the platform's names are not bytes) for reading
// only, not inherited by child processes, positioned at its first byte, and
// keeping writers out while it is open as far as the platform can: on POSIX
// a shared flock(2), which keeps out writers that take flock(2) locks
// (fcntl and lockf locks do not meet it), and a file held by such a writer
// does not open; on Windows a share mode that refuses write access, so that
// a file open for writing does not open. The handle is the process's one
// quote file: an interruption closes it, so one open at a time. The platform expands and bounds the
// name as its kernel resolves it for the user. On success fills `*source`,
// which the caller then owns and closes, and `*kind`, sets `*error` to 0 and
// yields true. Yields false, touching neither, for a file that cannot be
// opened: a missing file, a name too long for the platform, a directory,
// denied access or a sharing conflict, and when no file handle can be had
// even after raising the process's limit; `*error` is then 0. When the file
// opened but a call on it after the open failed (its kind, its lock, its
// first position), the handle is closed, `*error` is that call's negative
// error code and false is yielded: a failed read of the file, not a missing
// one.
bool platform_open_read(const char* name, size_t length, ByteSource* source, TextKind* kind,
                        int* error);

enum class OpenOutcome { opened, missing, failed };

// Opens the regular file at the zero-terminated `path` for reading without
// ever waiting (on a FIFO, a lock or a device). `opened` fills `*source`,
// which the caller closes; `missing` is for no file there (nor its folder),
// `failed` for any other refusal and for what is no regular file. Safe in an
// interruption handler.
OpenOutcome platform_open_no_wait(const char* path, ByteSource* source);

// Stores the directory that holds the running program, with a separator at
// its end and zero-terminated, in `out`. Yields false, `out` then undefined,
// when it cannot be had or needs more than `out_size` bytes with its
// terminator. Safe in an interruption handler. On POSIX it is found after
// the handlers are set; a handler that comes first reads /proc/self/exe
// itself, and without /proc takes only a program started by its full path.
bool platform_program_dir(char* out, size_t out_size);

// A readable text, in UTF-8, for a negative error code from a ByteSource.
// Never null. On Windows it lies in one static buffer that the next call
// overwrites; elsewhere it is the C library's.
const char* platform_error_text(int code);

// Whether standard output is a character device (a terminal, a console, a
// device such as /dev/null), whose output goes out line by line.
bool platform_stdout_is_char_device();
// Both write all `size` bytes they can, waiting while the output is full,
// and ignore failures. Safe in an interruption handler.
void platform_write_stdout(const char* data, size_t size);
void platform_write_stderr(const char* data, size_t size);

// How a run was stopped from outside.
enum class Interruption {
  ctrl_c,    // Ctrl+C: a console event on Windows, SIGINT on POSIX
  quit_key,  // the key that quits: Ctrl+Break on Windows, Ctrl+\ (SIGQUIT) on POSIX
  ended,     // by another process (SIGTERM), or by the end of the session (SIGHUP)
};

// How long an interrupted run may take to end, counted from the first
// interruption: the message's lookup and its write both fall within it (a
// full pipe that nobody reads, a stopped terminal, a huge message file),
// then the run ends without the message.
enum { INTERRUPTION_SECONDS = 2 };

// Arranges for `on_interrupt` to run when the user or another process stops
// the run; call it before anything else, as nothing caught before it. It
// runs in a signal context (on Windows a thread of the console's), with
// further interruptions held back, and must end with
// platform_end_interrupted. Whatever it waits on, the process ends with
// `status` INTERRUPTION_SECONDS after the interruption at the latest.
// Side effects on POSIX: SIGINT, SIGQUIT, SIGTERM and SIGHUP are held back
// from its first call until all their handlers are set (one that came
// meanwhile is then caught); those ignored at start stay ignored, and those
// blocked at start stay blocked; SIGPIPE and SIGXFSZ are ignored, so that a
// closed pipe or the file-size limit fails a write instead of ending the run.
void platform_catch_interrupts(void (*on_interrupt)(Interruption what), int status);

// Writes an interruption's `message` to standard error and ends the process
// with the status given to platform_catch_interrupts. The message is one
// write where the output takes it whole; a file at its size limit with no
// room for all of it gets none, and a full file system may take part of it,
// as the kernel writes it. Interruptions that come while the message is made,
// or while it can be written, change nothing: a run gives one whole message.
// Only while the write waits (the output cannot take it) does a further
// interruption end the process at once, without the message.
[[noreturn]] void platform_end_interrupted(const char* message, size_t size);

#endif  // SAYTALLY_PLATFORM_H_
