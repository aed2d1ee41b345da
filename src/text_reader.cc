#include "text_reader.h"

#include <cstdlib>
#include <cstring>

#include "platform.h"

namespace {

enum { BLOCK_SIZE = 4096, CR = '\r', LF = '\n', MARKER = 0x1A, NO_BYTE = -1 };

// Error code for a call with no room for even the terminator (EINVAL).
enum { ERROR_BAD_SIZE = -22 };

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// block[pos, end) holds bytes taken from the file but not yet delivered. They
// are kept raw: the only translation, CR LF to LF, can only happen just before
// an LF, so it is done when a piece's LF is found. A CR (and on a disk file a
// 0x1A) that ends what was taken so far is held back until the byte after it
// is known, so block[end - 1] is never such a byte while more text may follow.
struct TextReader {
  ByteSource source;
  TextKind kind;
  int held;  // the held-back byte, or NO_BYTE
  int pos;
  int end;
  int error;
  int last_length;
  bool marker_seen;
  unsigned char block[BLOCK_SIZE];
};

TextReader* open_text_source(ByteSource source, TextKind kind) {
  TextReader* r = static_cast<TextReader*>(std::malloc(sizeof(TextReader)));
  if (r == nullptr) {
    source.close(source.context);
    return nullptr;
  }
  r->source = source;
  r->kind = kind;
  r->held = NO_BYTE;
  r->pos = 0;
  r->end = 0;
  r->error = 0;
  r->last_length = 0;
  r->marker_seen = false;
  return r;
}

TextReader* open_text(const char* name) {
  const char* begin = name;
  const char* end = name + std::strlen(name);
  while (begin < end && is_white(*begin)) ++begin;
  while (end > begin && is_white(end[-1])) --end;
  if (begin == end || *begin == ',') return nullptr;

  char full_path[FULL_PATH_CAPACITY];
  if (!platform_full_path(begin, static_cast<size_t>(end - begin), full_path, sizeof full_path))
    return nullptr;
  ByteSource source;
  TextKind kind;
  if (!platform_open_read(full_path, &source, &kind)) return nullptr;
  return open_text_source(source, kind);
}

// Refills the empty block. Yields the number of bytes now in it, 0 when the
// text has ended for now, or -1 after a failed read. Sets `*ended` when the
// text ends for now after the bytes yielded (a held CR was its last byte).
static int fill_block(TextReader* r, bool* ended) {
  r->pos = 0;
  r->end = 0;
  while (!r->marker_seen) {
    int start = 0;
    if (r->held != NO_BYTE) r->block[start++] = static_cast<unsigned char>(r->held);
    int64_t got = r->source.read(r->source.context, r->block + start, BLOCK_SIZE - start);
    if (got < 0) {
      r->error = static_cast<int>(got);
      return -1;
    }
    int end = start + static_cast<int>(got);
    if (r->kind == TextKind::device && got > 0) {
      const void* marker = std::memchr(r->block + start, MARKER, static_cast<size_t>(got));
      if (marker != nullptr) {
        end = static_cast<int>(static_cast<const unsigned char*>(marker) - r->block);
        r->marker_seen = true;
      }
    }
    int held = r->held;
    r->held = NO_BYTE;
    if (got == 0 || r->marker_seen) {
      // The text ends here: a held CR is its last character, a held disk
      // 0x1A was the file's last byte and is not text.
      if (held == MARKER) --end;
      r->end = end;
      *ended = true;
      return end;
    }
    unsigned char last = r->block[end - 1];
    if (last == CR || (last == MARKER && r->kind == TextKind::disk)) {
      r->held = last;
      --end;
    }
    if (end > 0) {
      r->end = end;
      return end;
    }
    // The block was a lone held byte: read on to learn what follows it.
  }
  return 0;
}

char* read_piece(TextReader* r, char* buffer, int size) {
  if (r->error != 0) return nullptr;
  if (size <= 0) {
    r->error = ERROR_BAD_SIZE;
    return nullptr;
  }
  const int room = size - 1;
  int stored = 0;
  bool ended = false;
  while (stored < room) {
    if (r->pos == r->end) {
      if (ended) break;
      int got = fill_block(r, &ended);
      if (got < 0) return nullptr;
      if (got == 0) break;
    }
    // One search and one copy per block visited. The search looks one byte
    // past the room left, since a CR LF there still fits as a single LF.
    const unsigned char* p = r->block + r->pos;
    const int want = room - stored;
    const int avail = r->end - r->pos;
    const int span = avail <= want ? avail : want + 1;
    const unsigned char* lf = static_cast<const unsigned char*>(std::memchr(p, LF, span));
    if (lf != nullptr) {
      const int i = static_cast<int>(lf - p);
      if (i > 0 && p[i - 1] == CR) {
        std::memcpy(buffer + stored, p, static_cast<size_t>(i - 1));
        buffer[stored + i - 1] = LF;
        stored += i;
        r->pos += i + 1;
        break;
      }
      if (i < want) {
        std::memcpy(buffer + stored, p, static_cast<size_t>(i + 1));
        stored += i + 1;
        r->pos += i + 1;
        break;
      }
    }
    const int take = span <= want ? span : want;
    std::memcpy(buffer + stored, p, static_cast<size_t>(take));
    stored += take;
    r->pos += take;
  }
  r->last_length = stored;
  if (stored == 0 && room > 0) return nullptr;
  buffer[stored] = '\0';
  return buffer;
}

int piece_length(const TextReader* r) {
  return r->last_length;
}

int text_error(const TextReader* r) {
  return r->error;
}

int close_text(TextReader* r) {
  int result = r->source.close(r->source.context);
  if (result != 0) {
    r->error = result;
    return result;
  }
  std::free(r);
  return 0;
}
