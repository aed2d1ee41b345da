// SPDX-License-Identifier: MIT
// The seam between the portable code and whatever delivers raw bytes: an open
// file of the platform in the program, a scripted source in the tests.
#ifndef SAYTALLY_BYTE_SOURCE_H_
#define SAYTALLY_BYTE_SOURCE_H_

// Error codes are negative ints from here to the report: -errno on POSIX,
// -GetLastError() on Windows, whose system error codes all lie below 2^31;
// INT_MIN where a call failed without a code, or with one past INT_MAX. No
// source yields a positive code: those are the text reader's own.

// An open source of bytes, owned by whoever holds it until `close`.
struct ByteSource {
  void* context;  // the source's own state, passed back to both calls
  // Reads up to `size` bytes into `buffer`; callers always ask for 1 or more.
  // Yields the number of bytes read (at most `size`), 0 when there is nothing
  // (more) to read for now, or a negative error code. Any source may yield
  // fewer bytes than asked for, and more after a 0: a stream that delivers
  // more, a disk file that has grown. A read that a signal cuts short is
  // made again on POSIX; on Windows a console read that Ctrl-C cuts short
  // yields 0.
  int (*read)(void* context, unsigned char* buffer, int size);
  // Releases the source, whatever it yields; it is not to be used after.
  // Yields 0, or a negative error code as `read` does.
  int (*close)(void* context);
};

// A disk file (a regular file or a block device) ends its text before a 0x1A
// that is its very last byte; a stream (a character device, a pipe, a socket)
// ends it at its first 0x1A.
enum class TextKind { disk, stream };

#endif  // SAYTALLY_BYTE_SOURCE_H_
