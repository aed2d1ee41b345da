// SPDX-License-Identifier: MIT
// The seam between the portable code and whatever delivers raw bytes: an open
// file of the platform in the program, a scripted source in the tests.
#ifndef SAYTALLY_BYTE_SOURCE_H_
#define SAYTALLY_BYTE_SOURCE_H_

#include <cstdint>

struct ByteSource {
  void* context;
  // Reads up to `size` bytes into `buffer`. Yields the number of bytes read,
  // 0 when there is nothing (more) to read, or a negative error code.
  int64_t (*read)(void* context, unsigned char* buffer, int size);
  // Releases the source. Yields 0, or a negative error code.
  int (*close)(void* context);
};

// A disk file (a regular file or a block device) ends its text before a 0x1A
// that is its very last byte; a stream (a character device, a pipe, a socket)
// ends it at its first 0x1A.
enum class TextKind { disk, stream };

#endif  // SAYTALLY_BYTE_SOURCE_H_
