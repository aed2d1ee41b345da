// SPDX-License-Identifier: MIT
// A buffered text stream for standard output. On a character device each
// write goes out at once up to its last line end; elsewhere the buffer goes
// out when it fills and at out_flush. What a user sees of the difference: on
// a console the report appears as soon as it is written, before the run has
// ended, while a pipe or file gets it only at the end.
#ifndef SAYTALLY_OUTPUT_H_
#define SAYTALLY_OUTPUT_H_

#include <cstddef>
#include <cstdint>

// What the stream holds before it must send. A report (CR LF, the name,
// " has ", at most 19 digits, " quotes." and CR LF) goes out in one write
// while its name is at most OUTPUT_BUFFER_SIZE - 36 bytes, 4,060; with a
// longer name it goes out in full buffers and then the rest.
enum { OUTPUT_BUFFER_SIZE = 4096 };

// Holds no heap and needs no clean-up: one that is never flushed, as when an
// interruption ends the run, simply never sends what it holds.
struct OutStream {
  void (*sink)(const char* data, size_t size);  // writes all it can, ignores failures
  bool line_mode;                               // a character device: see out_end_write
  size_t used;                                  // bytes held in `buffer`
  char buffer[OUTPUT_BUFFER_SIZE];
};

// Makes `out` empty, sending to `sink` (not null) from now on.
void out_init(OutStream* out, void (*sink)(const char*, size_t), bool line_mode);
// Appends `size` bytes of `data` to the current write; a full buffer goes to
// the sink at once, so a write of any length fits.
void out_put(OutStream* out, const char* data, size_t size);
// The same for the zero-terminated `text`, without its terminator.
void out_put(OutStream* out, const char* text);
// The most bytes that format_decimal stores: INT64_MIN's sign and 19 digits.
enum { DECIMAL_CAPACITY = 20 };
// Stores `value` in plain decimal (a minus sign when negative, no leading
// zeros, no grouping; INT64_MIN included) at the start of `out`, which has
// room for DECIMAL_CAPACITY bytes; no terminator. Yields the bytes stored.
// Safe in an interruption handler.
size_t format_decimal(int64_t value, char* out);
// Appends `value` as format_decimal writes it.
void out_put_decimal(OutStream* out, int64_t value);
// Ends a write: in line mode, sends what is held up to and including its last
// LF and keeps the rest; otherwise does nothing.
void out_end_write(OutStream* out);
// Sends everything held and empties the buffer.
void out_flush(OutStream* out);

#endif  // SAYTALLY_OUTPUT_H_
