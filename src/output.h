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

enum { OUTPUT_BUFFER_SIZE = 4096 };

struct OutStream {
  void (*sink)(const char* data, size_t size);  // ignores failures
  bool line_mode;
  size_t used;
  char buffer[OUTPUT_BUFFER_SIZE];
};

void out_init(OutStream* out, void (*sink)(const char*, size_t), bool line_mode);
// Appends to the current write.
void out_put(OutStream* out, const char* data, size_t size);
void out_put(OutStream* out, const char* text);
void out_put_decimal(OutStream* out, int64_t value);
// Ends a write: on a character device, sends it up to its last line end.
void out_end_write(OutStream* out);
void out_flush(OutStream* out);

#endif  // SAYTALLY_OUTPUT_H_
