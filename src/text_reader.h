// SPDX-License-Identifier: MIT
// Reads a CR LF text file piece by piece: CR LF becomes LF, 0x1A marks the end
// of the text, and a piece ends after its first LF, at the end of the text, or
// when the caller's buffer is full.
#ifndef SAYTALLY_TEXT_READER_H_
#define SAYTALLY_TEXT_READER_H_

#include "byte_source.h"

// The command's buffer for one piece: 199 characters and the terminator.
enum { PIECE_BUFFER_SIZE = 200 };

// The reader's own errors: a read_piece call with no room for even the
// terminator, and no memory for the reader at its open. Positive, so that
// they never meet a source's negative codes.
enum { TEXT_ERROR_BAD_SIZE = 1, TEXT_ERROR_NO_MEMORY = 2 };

// An open file with its reading state, owned by the caller from open_text to
// close_text. One caller at a time.
struct TextReader;

// Opens the file `name` (zero-terminated, not null; white space around it is
// trimmed, a name that is then empty or starts with a comma does not open)
// for reading only. Yields the reader, or null when the file cannot be opened;
// writes no message. `*error`, where `error` is given, is then 0 for a file
// that could not be opened, TEXT_ERROR_NO_MEMORY when the file opened but the
// reader could not be had, and the platform's negative error code when the
// file opened but a call on it that follows the open failed: a count without
// the file's text is no count.
TextReader* open_text(const char* name, int* error = nullptr);

// Wraps an already open `source` of the given kind. The reader owns the source
// from then on and closes it in close_text; on failure (no memory) it is
// closed at once, null is yielded and `*error` (where given) is
// TEXT_ERROR_NO_MEMORY, else 0.
TextReader* open_text_source(ByteSource source, TextKind kind, int* error = nullptr);

// Stores the next piece of `reader` (not null), zero-terminated, in `buffer`
// and yields `buffer`: at most size - 1 characters, ending after its first
// LF. A size of 1 yields the terminator alone; a size of 0 or less sets
// TEXT_ERROR_BAD_SIZE and yields null. Yields null at the end of the text
// for now (a stream may deliver more on a later call) and, for good, after a
// failed read, when characters already gathered for the piece are lost. Any
// byte of buffer[0, size) may be overwritten, also for a one-character piece
// (pieces are copied in wide steps) and when none is yielded: the caller
// must keep nothing there.
char* read_piece(TextReader* reader, char* buffer, int size);

// Characters in the piece that read_piece last yielded, without its
// terminator (0 before the first piece). Needed because a piece may hold NUL
// bytes taken from the file.
int piece_length(const TextReader* reader);

// Yields the error code of the failed read (negative, from the source) or of
// the bad call (TEXT_ERROR_BAD_SIZE) that ended the text, or 0 when none failed.
// TEXT_ERROR_NO_MEMORY comes only from an open.
int text_error(const TextReader* reader);

// A readable text for a code that text_error or an open yielded, not 0: the
// reader's own, or the platform's (see platform_error_text). Never null.
const char* text_error_text(int code);

// Closes the file and releases `reader` (not null), whatever the close
// yields: the reader is gone after this call. Yields the close's error code
// (negative, from the source), or 0 on success.
int close_text(TextReader* reader);

#endif  // SAYTALLY_TEXT_READER_H_
