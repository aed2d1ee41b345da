// SPDX-License-Identifier: MIT
// The message file: the texts shown when a run is interrupted. Its form:
//
//   SAYTALLY MESSAGES 1          first line, exactly
//   # a comment                  ignored, as are empty lines
//   108 The text of message 108  a number, one blank, the text to the line end
//
// Lines end in LF or CR LF; a CR elsewhere is part of the text. A number is 1
// to 9 decimal digits (leading zeros allowed: 0108 is 108). The file is read
// only up to the end of the first line with the wanted number, whose text
// wins: what comes after it is never checked, what comes before it must be of
// the form above, or the file is bad_form.
#ifndef SAYTALLY_MESSAGES_H_
#define SAYTALLY_MESSAGES_H_

#include <cstddef>

#include "byte_source.h"

// The bytes of a message's text that a lookup keeps.
enum { MESSAGE_CAPACITY = 140 };

// How a lookup went, and so what `text` holds. format_interruption gives each
// its standard error text.
enum class LookupOutcome {
  found,  // the whole text: "<text>"
  // Nothing: no file at the path, or no path, as the program's own folder
  // cannot be found. "Message file not found."
  file_not_found,
  not_in_file,  // nothing: no line with that number. "Message not found in message file."
  // The first `capacity` bytes. "Internal library error in function:
  // _GetErrMsg(1)", CR LF, "<those bytes>"
  too_long,
  // There, but no message file can be read from it: a read failed (`text`
  // holds what was copied of the message before), or it cannot be opened or
  // is no regular file (nothing). The same line with "(2)", CR LF, "<text>"
  unreadable,
  // Nothing: the file is not in the form above. The same line with "(3)",
  // CR LF
  bad_form,
};

struct MessageLookup {
  LookupOutcome outcome;
  int length;  // bytes stored in `text`, 0 to `capacity`
};

// Reads a message file from `source` (not null; left open, read as far as the
// scan needed, in chunks, so perhaps a little further) and copies the text of
// message `number` into `text`, never more than `capacity` bytes (a negative
// capacity is taken as 0); no other byte of `text` is written. The text is
// not zero-terminated: `length` says how much of it there is. A `number`
// outside 0 to 999999999 is never found.
MessageLookup scan_messages(ByteSource* source, int number, char* text, int capacity);

// Looks up message `number` in the message file of the installed program,
// <program's directory>/../share/saytally/saytally.msg, as scan_messages
// does; `file_not_found` also where the program's directory cannot be found
// or that path does not fit in FULL_PATH_CAPACITY. Safe in an interruption
// handler: it never waits on a FIFO, a lock or a device and uses no heap. It
// reads as far as the message, however far that is: a run's deadline bounds
// it, not this call.
MessageLookup find_message(int number, char* text, int capacity);

// Stores in `out` the complete standard error text for an interruption whose
// lookup went as `lookup` says (see LookupOutcome), with the `lookup.length`
// bytes at `text`, then CR LF; no terminator. Yields the bytes stored, never
// more than `out_size`, the text cut short where it does not fit: an `out` of
// MESSAGE_CAPACITY + 64 bytes holds every outcome of a lookup into
// MESSAGE_CAPACITY bytes whole (the longest takes MESSAGE_CAPACITY + 53).
// Safe in a signal handler.
size_t format_interruption(MessageLookup lookup, const char* text, char* out, size_t out_size);

#endif  // SAYTALLY_MESSAGES_H_
