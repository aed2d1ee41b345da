// SPDX-License-Identifier: MIT
// The message file: the texts shown when a run is interrupted. Its form:
//
//   SAYTALLY MESSAGES 1          first line, exactly
//   # a comment                  ignored, as are empty lines
//   108 The text of message 108  a number, one blank, the text to the line end
//
// Lines end in LF or CR LF. The first line that carries a number wins.
#ifndef SAYTALLY_MESSAGES_H_
#define SAYTALLY_MESSAGES_H_

#include <cstddef>

#include "byte_source.h"

enum { MESSAGE_CAPACITY = 140 };

enum class LookupOutcome {
  found,
  file_not_found,
  not_in_file,
  too_long,  // `text` holds the first `capacity` bytes
  // There, but no message file can be read from it: a read failed (`text`
  // holds what was copied before), or it is no regular file.
  unreadable,
  bad_form,
};

struct MessageLookup {
  LookupOutcome outcome;
  int length;  // bytes stored in `text`
};

// Reads a message file from `source` (without closing it) and copies the text
// of message `number` into `text`, never more than `capacity` bytes.
MessageLookup scan_messages(ByteSource* source, int number, char* text, int capacity);

// Looks up message `number` in the message file of the installed program,
// <program's directory>/../share/saytally/saytally.msg. Safe in an
// interruption handler: it never waits and uses no heap.
MessageLookup find_message(int number, char* text, int capacity);

// The complete standard error text for an interruption whose message lookup
// went as `lookup` says; CR LF line ends. Yields the bytes stored in `out`,
// which must hold at least MESSAGE_CAPACITY + 64. Safe in a signal handler.
size_t format_interruption(MessageLookup lookup, const char* text, char* out, size_t out_size);

#endif  // SAYTALLY_MESSAGES_H_
