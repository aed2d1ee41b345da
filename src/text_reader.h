// SPDX-License-Identifier: MIT
// Reads a CR LF text file piece by piece: CR LF becomes LF, 0x1A marks the end
// of the text, and a piece ends after its first LF, at the end of the text, or
// when the caller's buffer is full.
#ifndef SAYTALLY_TEXT_READER_H_
#define SAYTALLY_TEXT_READER_H_

#include "byte_source.h"

enum { PIECE_BUFFER_SIZE = 200 };

// A disk file ends its text before a 0x1A that is its very last byte; a
// character device or pipe ends it at its first 0x1A.
enum class TextKind { disk, device };

struct TextReader;

// Opens the named file, or yields null when it cannot be opened.
TextReader* open_text(const char* name);

// Wraps an already open source; the reader takes ownership of it and closes it
// in close_text. Yields null, with the source closed, when memory runs out.
TextReader* open_text_source(ByteSource source, TextKind kind);

// Stores the next piece, zero-terminated, in `buffer` and yields `buffer`; at
// most size - 1 characters. Yields null at the end of the text and, for good,
// after a failed read.
char* read_piece(TextReader* reader, char* buffer, int size);

// Characters in the piece that read_piece last yielded. Needed because a piece
// may hold NUL bytes taken from the file.
int piece_length(const TextReader* reader);

// Yields the error code of the failed read (or bad call) that ended the text,
// or 0 when none failed.
int text_error(const TextReader* reader);

// Closes the file and releases the reader. On failure the reader stays, its
// error state set, and the error code is yielded; 0 on success.
int close_text(TextReader* reader);

#endif  // SAYTALLY_TEXT_READER_H_
