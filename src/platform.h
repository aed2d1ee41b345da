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
// file's path: bytes of UTF-8, and on Windows as many UTF-16 units (the
// Win32 layer reads the program's path, and widens the message file's, into
// that many). PATH_MAX on Linux; on Windows the program's own bound, far below
// the 32,767 units of the \\?\ form: a program installed deeper finds no
// message file. It does not bound the quote file's name.
enum { FULL_PATH_CAPACITY = 4096 };

// Opens the existing file of the `length` bytes at `name` (not zero-
// terminated; UTF-8 where the platform's names are not bytes) for reading
// only, not inherited by child processes, positioned at its first byte, and
// keeping writers out while it is open as far as the platform can. POSIX: a
// shared flock(2), which keeps out writers that take flock(2) locks (fcntl
// and lockf locks do not meet it), and a file so locked by a writer does
// not open; the handle is noted as the process's one quote file, which an
// interruption closes, so one open at a time. Windows: the share mode
// FILE_SHARE_READ, so that no other opener gets write access meanwhile, and
// a file that another holds with write access does not open.
// The platform expands and bounds the name as its kernel resolves it for the
// user: on Windows a name that starts with \\?\ is taken as it is, up to
// 32,767 UTF-16 units, and any other is folded by GetFullPathNameW, its full
// path shorter than MAX_PATH (260) units. Windows checks no type: a
// directory fails to open, a device (CON, NUL, COM1, with any extension, in
// any folder) or a pipe opens as a stream.
// On success fills `*source`, which the caller then owns and closes, and
// `*kind`, sets `*error` to 0 and yields true. Yields false, touching
// neither, for a file that cannot be opened: a missing file, a name too long
// for the platform, a directory, denied access or a sharing conflict, and
// when no file handle can be had even after raising the process's limit;
// `*error` is then 0. When the file opened but a call on it after the open
// failed (POSIX: fstat, flock, lseek; Windows: GetFileType, SetFilePointerEx),
// the handle is closed, `*error` is that call's negative error code and
// false is yielded: a failed read of the file, not a missing one.
bool platform_open_read(const char* name, size_t length, ByteSource* source, TextKind* kind,
                        int* error);

enum class OpenOutcome { opened, missing, failed };

// Opens the file at the zero-terminated `path` for reading without ever
// waiting (on a FIFO, a lock or a device). `opened` fills `*source`, which
// the caller closes; `missing` is for no file there (nor its folder),
// `failed` for any other refusal, on POSIX also for what is no regular file
// (Windows checks no type; a directory fails to open). Safe in an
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
// overwrites; INT_MIN (a failure without a code, or one past INT_MAX) reads
// "unknown Windows error", a code the system has no text for "Windows error
// <number>". Elsewhere it is the C library's.
const char* platform_error_text(int code);

// Whether standard output is a character device (a terminal, a console, a
// device such as /dev/null), whose output goes out line by line.
bool platform_stdout_is_char_device();
// Both write all `size` bytes they can, waiting while the output is full,
// and ignore failures. Safe in an interruption handler. On Windows, once an
// interruption has begun, a write of the run never returns (the interruption
// ends the process); the interruption's own writes go out as usual.
void platform_write_stdout(const char* data, size_t size);
void platform_write_stderr(const char* data, size_t size);

// How a run was stopped from outside.
enum class Interruption {
  ctrl_c,    // Ctrl+C: a console event on Windows, SIGINT on POSIX
  quit_key,  // the key that quits: Ctrl+Break on Windows, Ctrl+\ (SIGQUIT) on POSIX
  // By another process or the session's end: SIGTERM, SIGHUP; on Windows the
  // console's closing, logoff, shutdown.
  ended,
};

// How long an interrupted run may take to end, counted from the first
// interruption: the message's lookup and its write both fall within it (a
// full pipe that nobody reads, a stopped terminal, a huge message file),
// then the run ends without the message.
enum { INTERRUPTION_SECONDS = 2 };

// Arranges for `on_interrupt` to run when the user or another process stops
// the run; call it before anything else, as nothing is caught before it. It
// runs on POSIX in a signal context with further interruptions held back, on
// Windows in a thread of the layer's own, which the console's handler starts
// and then returns at once (Wine runs a console's handlers one at a time).
// It must end with platform_end_interrupted. Whatever it waits on, the
// process ends with `status` INTERRUPTION_SECONDS after the first
// interruption at the latest.
// Side effects on POSIX: SIGINT, SIGQUIT, SIGTERM and SIGHUP are held back
// from its first call until all their handlers are set (one that came
// meanwhile is then caught); those ignored at start stay ignored, and those
// blocked at start stay blocked; SIGPIPE and SIGXFSZ are ignored, so that a
// closed pipe or the file-size limit fails a write instead of ending the run.
// Side effects on Windows: the console handler is set first in the entry
// (before the arguments are converted), and an event before this call waits
// for it, its deadline counted from the event; an event before wmain meets
// the system's default handler, which ends the process without a message. A
// Ctrl-C ignored at start stays ignored. Every write of the run is marked as
// under way: once an event has come, the run's next write never returns,
// and the message waits at most 0.2 s for one already under way. At the
// run's normal exit a later event does nothing; after an earlier one the
// exit waits for the interruption to end the process. After a close, logoff
// or shutdown event the handler never returns, as the system would end the
// process with a status of its own.
void platform_catch_interrupts(void (*on_interrupt)(Interruption what), int status);

// Writes an interruption's `message` to standard error and ends the process
// with the status given to platform_catch_interrupts. The message is one
// write where the output takes it whole; a file at its size limit with no
// room for all of it gets none, and a full file system may take part of it,
// as the kernel writes it. Interruptions that come while the message is made,
// or while it can be written, change nothing: a run gives one whole message.
// Only while the write waits (the output cannot take it) does a further
// interruption end the process at once, without the message. On Windows the
// message is one WriteFile (on a console one WriteConsoleW per 1,024 bytes):
// a pipe with room for it gets it whole, one with less room that nobody
// reads gets none; a further event once the write has begun gives it 0.2 s
// to go through, then ends the process without it.
[[noreturn]] void platform_end_interrupted(const char* message, size_t size);

#endif  // SAYTALLY_PLATFORM_H_
