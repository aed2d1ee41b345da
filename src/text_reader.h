// SPDX-License-Identifier: MIT
// Reads a CR LF text file piece by piece: CR LF becomes LF, a CR before any
// other byte stays a character, and a piece ends after its first LF, at the
// end of the text, or when the caller's buffer is full. A 0x1A ends the text
// of a stream where it first comes; in a disk file only a 0x1A that is the
// file's very last byte is left out, any other is a character.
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

// Opens the file `name` (zero-terminated, not null: bytes on POSIX, UTF-8 on
// Windows) as platform_open_read does, after trimming blanks, tabs, LF, VT, FF
// and CR from both ends; a name that is then empty or starts with a comma does
// not open. Yields the reader, or null; writes no message. `*error`, where
// `error` is given, is 0 for a reader and for a file that cannot be opened,
// TEXT_ERROR_NO_MEMORY when the file opened but the reader could not be had,
// and the platform's negative error code when the file opened but a call on it
// that follows the open failed: a count without the file's text is no count.
TextReader* open_text(const char* name, int* error = nullptr);

// Wraps an already open `source` of the given kind. The reader owns the source
// from then on and closes it in close_text; on failure (no memory) it is
// closed at once, null is yielded and `*error` (where given) is
// TEXT_ERROR_NO_MEMORY, else 0.
TextReader* open_text_source(ByteSource source, TextKind kind, int* error = nullptr);

// Stores the next piece of `reader` (not null), zero-terminated, in `buffer`
// and yields `buffer`: at most size - 1 characters, ending after its first
// LF; a CR LF takes one place, as the LF it becomes. A size of 1 reads
// nothing and yields the terminator alone, unless a failure came before.
// Yields null, with no piece:
// - at the end of the text for now, when a read of the file yields nothing.
//   Nothing of that end is kept: the next call reads the file again, a disk
//   file too, and delivers what came meanwhile. A CR that was the last byte
//   before such an end goes out as a character, and an LF that comes after
//   it is a piece of its own; a disk file's 0x1A there is its last byte and
//   is left out;
// - for good, once a stream's text has ended at its first 0x1A: the file is
//   not read again;
// - for good, once a read has failed (text_error tells its code); the
//   characters already gathered for the piece are lost;
// - for good, after a call with a size of 0 or less, which sets
//   TEXT_ERROR_BAD_SIZE.
// Any byte of buffer[0, size) may be overwritten, also for a one-character
// piece (pieces are copied in wide steps) and when none is yielded: the
// caller must keep nothing there.
char* read_piece(TextReader* reader, char* buffer, int size);

// Characters in the piece that the last read_piece call yielded, without its
// terminator; 0 before the first piece. Meant only right after a call that
// yielded a piece: after a null it is 0 or the length of a piece before.
// Needed because a piece may hold NUL bytes taken from the file.
int piece_length(const TextReader* reader);

// Yields the error code of the failed read (negative, from the source) or of
// the bad call (TEXT_ERROR_BAD_SIZE) that ended the text, or 0 when none failed.
// TEXT_ERROR_NO_MEMORY comes only from an open.
int text_error(const TextReader* reader);

// A readable text for a code that text_error or an open yielded, not 0: the
// reader's own, or the platform's (see platform_error_text, whose text the
// next call may overwrite). Never null.
const char* text_error_text(int code);

// Closes the file and releases `reader` (not null), whatever the close
// yields: the reader is gone after this call. Yields the close's error code
// (negative, from the source), or 0 on success.
int close_text(TextReader* reader);

#endif  // SAYTALLY_TEXT_READER_H_
