// SPDX-License-Identifier: MIT
#include "output.h"

#include <cstring>

// Gathers bytes in a fixed buffer and passes them to the sink when it fills, when a write ends in
// line mode, or on out_flush. Text and numbers alike go through the sized out_put, which returns
// with `used` below OUTPUT_BUFFER_SIZE, so the next append has room. out_init must come first: the
// others rely on its sink and `used`.
void out_init(OutStream* out, void (*sink)(const char*, size_t), bool line_mode) {
  out->sink = sink;
  out->line_mode = line_mode;
  out->used = 0;
}

void out_put(OutStream* out, const char* data, size_t size) {
  while (size > 0) {
    size_t room = OUTPUT_BUFFER_SIZE - out->used;
    size_t n = size < room ? size : room;
    std::memcpy(out->buffer + out->used, data, n);
    out->used += n;
    data += n;
    size -= n;
    if (out->used == OUTPUT_BUFFER_SIZE) out_flush(out);
  }
}

void out_put(OutStream* out, const char* text) {
  out_put(out, text, std::strlen(text));
}

size_t format_decimal(int64_t value, char* out) {
  char digits[DECIMAL_CAPACITY];
  char* p = digits + sizeof digits;
  // Work in the negative range so that INT64_MIN needs no special case.
  int64_t v = value < 0 ? value : -value;
  // Runs at least once, so 0 yields "0". The remainder is zero or negative here: -42 gives -2, and
  // '0' - -2 is '2'.
  do {
    *--p = static_cast<char>('0' - v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *--p = '-';
  const size_t size = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(out, p, size);
  return size;
}

void out_put_decimal(OutStream* out, int64_t value) {
  char digits[DECIMAL_CAPACITY];
  out_put(out, digits, format_decimal(value, digits));
}

void out_end_write(OutStream* out) {
  if (!out->line_mode) return;
  size_t line_end = out->used;
  while (line_end > 0 && out->buffer[line_end - 1] != '\n') --line_end;
  if (line_end == 0) return;
  out->sink(out->buffer, line_end);
  // The kept tail can be longer than what was sent, so the ranges may overlap.
  std::memmove(out->buffer, out->buffer + line_end, out->used - line_end);
  out->used -= line_end;
}

void out_flush(OutStream* out) {
  if (out->used > 0) out->sink(out->buffer, out->used);
  out->used = 0;
}
