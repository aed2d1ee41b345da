// SPDX-License-Identifier: MIT
// The services of the operating system that the program needs, one
// implementation per platform (platform-posix.cc, ...). Nothing here prints.
#ifndef SAYTALLY_PLATFORM_H_
#define SAYTALLY_PLATFORM_H_

#include <cstddef>

#include "byte_source.h"
#include "messages.h"
#include "text_reader.h"

// Room for the longest full path that any of our platforms accepts.
enum { FULL_PATH_CAPACITY = 4096 };

// Expands the `length` bytes at `name` to a full path in `out`, zero-terminated.
// Fails when the name is too long for the platform or the result does not fit.
bool platform_full_path(const char* name, size_t length, char* out, size_t out_size);

// Opens an existing file for reading only, refusing other writers while it is
// open, positioned at its first byte. Fails for a directory or a sharing
// conflict, and when no file handle can be had.
bool platform_open_read(const char* full_path, ByteSource* source, TextKind* kind);

// A readable text for an error code from a ByteSource.
const char* platform_error_text(int code);

bool platform_stdout_is_char_device();
// Both write everything they can and ignore failures.
void platform_write_stdout(const char* data, size_t size);
void platform_write_stderr(const char* data, size_t size);

// Arranges for `on_interrupt` to run, with the message number of the
// interruption, when the user or another process stops the run. It runs in a
// signal context and must end with platform_exit_now.
void platform_catch_interrupts(void (*on_interrupt)(int message_number));
[[noreturn]] void platform_exit_now(int status);

// Looks up a message in the message file that lies beside the program.
// Must be safe to call from on_interrupt.
MessageLookup platform_find_message(int number, char* text, int capacity);

#endif  // SAYTALLY_PLATFORM_H_
