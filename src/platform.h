// SPDX-License-Identifier: MIT
// The services of the operating system that the program needs, one
// implementation per platform (platform-posix.cc, platform-win32.cc). Nothing
// here prints on its own, and nothing here knows the program's texts.
#ifndef SAYTALLY_PLATFORM_H_
#define SAYTALLY_PLATFORM_H_

#include <cstddef>

#include "byte_source.h"

// Room for the longest path, in UTF-8, that any of our platforms accepts, its
// terminator included.
enum { FULL_PATH_CAPACITY = 4096 };

// Opens the existing file of the `length` bytes at `name` (not zero-
// terminated; UTF-8 where the platform's names are not bytes) for reading
// only, refusing other writers while it is open, not inherited by child
// processes, positioned at its first byte. The platform expands and bounds the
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
// terminator. Safe in an interruption handler once platform_catch_interrupts
// has run, which finds at start what a handler could not.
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

// How long an interrupted run may take to end: its message waits this long at
// most for standard error to take it (a full pipe that nobody reads, a stopped
// terminal), then the run ends without it.
enum { INTERRUPTION_SECONDS = 2 };

// Arranges for `on_interrupt` to run when the user or another process stops
// the run. It runs in a signal context, with further interruptions held back,
// and must end with platform_end_interrupted. Whatever it waits on, the process
// ends with `status` INTERRUPTION_SECONDS after the interruption at the latest.
void platform_catch_interrupts(void (*on_interrupt)(Interruption what), int status);

// Writes an interruption's `message` to standard error and ends the process
// with the status given to platform_catch_interrupts. A further interruption
// while the message waits ends the process at once; one that came while the
// message was being made is dropped, so that a run gives one message.
[[noreturn]] void platform_end_interrupted(const char* message, size_t size);

#endif  // SAYTALLY_PLATFORM_H_
