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

// The bytes of a message's text that a lookup keeps.
enum { MESSAGE_CAPACITY = 140 };

// How a lookup went, and so what `text` holds.
enum class LookupOutcome {
  found,           // the whole text
  file_not_found,  // nothing
  not_in_file,     // nothing: the file has no line with that number
  too_long,        // the first `capacity` bytes
  // There, but no message file can be read from it: a read failed (`text`
  // holds what was copied before), or it is no regular file.
  unreadable,
  bad_form,  // nothing: the file is not in the form above
};

struct MessageLookup {
  LookupOutcome outcome;
  int length;  // bytes stored in `text`, 0 to `capacity`
};

// Reads a message file from `source` (not null; left open, its position where
// the scan stopped) and copies the text of message `number` into `text`,
// never more than `capacity` bytes (a negative capacity is taken as 0). The
// text is not zero-terminated: `length` says how much of it there is.
MessageLookup scan_messages(ByteSource* source, int number, char* text, int capacity);

// Looks up message `number` in the message file of the installed program,
// <program's directory>/../share/saytally/saytally.msg, as scan_messages
// does; `file_not_found` also where that path does not fit in
// FULL_PATH_CAPACITY. Safe in an interruption handler: it never waits and
// uses no heap.
MessageLookup find_message(int number, char* text, int capacity);

// Stores in `out` the complete standard error text for an interruption whose
// lookup went as `lookup` says, with the `lookup.length` bytes at `text`; CR
// LF line ends, no terminator. Yields the bytes stored, never more than
// `out_size`: an `out` of MESSAGE_CAPACITY + 64 bytes holds every outcome
// whole. Safe in a signal handler.
size_t format_interruption(MessageLookup lookup, const char* text, char* out, size_t out_size);

#endif  // SAYTALLY_MESSAGES_H_
