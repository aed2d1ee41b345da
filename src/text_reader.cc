// SPDX-License-Identifier: MIT
#include "text_reader.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SAYTALLY_SSE2 1
#endif

namespace {

enum { BLOCK_SIZE = 4096, CR = '\r', LF = '\n', MARKER = 0x1A, NO_BYTE = -1 };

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

  ByteSource source;
  TextKind kind;
  if (!platform_open_read(begin, static_cast<size_t>(end - begin), &source, &kind)) return nullptr;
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

#ifdef SAYTALLY_SSE2
// Copies in[0, 32) to out and yields where its LFs are: bit k for in[k].
static unsigned copy_32_find_lf(char* out, const unsigned char* in) {
  const __m128i lf = _mm_set1_epi8(LF);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), high);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lf))) |
         static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lf))) << 16;
}
#endif

// Copies in[0, n) to out up to and including its first LF; yields the number
// of bytes copied, n when there is no LF. This is where a run spends its
// time: a separate search and copy would each cost a call and a pass over the
// line, so on SSE2 both are done at once, 32 bytes a step (a typical line
// takes one or two). The step that holds the LF is stored whole, so bytes of
// out[copied, n) may be overwritten too: they lie within the caller's buffer,
// after the piece.
static int copy_through_lf(char* out, const unsigned char* in, int n) {
  int done = 0;
#ifdef SAYTALLY_SSE2
  for (const int last = n - 32; done <= last; done += 32) {
    const unsigned hits = copy_32_find_lf(out + done, in + done);
    if (hits != 0) return done + std::countr_zero(hits) + 1;
  }
#endif
  // The rest: fewer than 32 bytes on SSE2, all of them elsewhere.
  const int left = n - done;
  if (left == 0) return done;
  const void* lf_at = std::memchr(in + done, LF, static_cast<size_t>(left));
  const int copied =
      lf_at != nullptr ? static_cast<int>(static_cast<const unsigned char*>(lf_at) - in) + 1 : n;
  std::memcpy(out + done, in + done, static_cast<size_t>(copied - done));
  return copied;
}

char* read_piece(TextReader* r, char* buffer, int size) {
#ifdef SAYTALLY_SSE2
  // The common case, straight through: the piece's LF lies in the block
  // within the room, so no refill, no held byte and no full buffer come into
  // it, and a CR LF is whole in the block. Steps of 64 bytes, stored whole,
  // that stay within the block's bytes and the room: a typical line takes one,
  // with no branch on its length. A piece they miss takes the general path
  // below, from the same start.
  if (r->error == 0) {
    const int pos = r->pos;
    const unsigned char* p = r->block + pos;
    const int avail = r->end - pos;
    for (int done = 0; done + 64 <= avail && done + 64 < size; done += 64) {
      const uint64_t hits = copy_32_find_lf(buffer + done, p + done) |
                            uint64_t{copy_32_find_lf(buffer + done + 32, p + done + 32)} << 32;
      if (hits != 0) {
        const int copied = done + std::countr_zero(hits) + 1;
        const int length = copied >= 2 && p[copied - 2] == CR ? copied - 1 : copied;
        buffer[length - 1] = LF;
        buffer[length] = '\0';
        r->pos = pos + copied;
        r->last_length = length;
        return buffer;
      }
    }
  }
#endif
  if (r->error != 0) return nullptr;
  if (size <= 0) {
    r->error = TEXT_ERROR_BAD_SIZE;
    return nullptr;
  }
  const int room = size - 1;
  int stored = 0;
  bool ended = false;
  // Kept in locals: every store to `buffer` might alias *r for the compiler.
  int pos = r->pos;
  int end = r->end;
  while (stored < room) {
    if (pos == end) {
      if (ended) break;
      int got = fill_block(r, &ended);
      if (got < 0) return nullptr;
      pos = r->pos;
      end = r->end;
      if (got == 0) break;
    }
    // One pass per block visited. It looks one byte past the room left, since
    // a CR LF there still fits as a single LF; that byte lands on the place of
    // the terminator at worst.
    const unsigned char* p = r->block + pos;
    const int want = room - stored;
    const int avail = end - pos;
    const int span = avail <= want ? avail : want + 1;
    const int copied = copy_through_lf(buffer + stored, p, span);
    if (p[copied - 1] == LF) {
      // A CR that ends a block is held back, so a CR LF never straddles two.
      if (copied >= 2 && p[copied - 2] == CR) {
        buffer[stored + copied - 2] = LF;
        stored += copied - 1;
        pos += copied;
        break;
      }
      if (copied <= want) {
        stored += copied;
        pos += copied;
        break;
      }
    }
    const int take = copied <= want ? copied : want;
    stored += take;
    pos += take;
  }
  r->pos = pos;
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

const char* text_error_text(int code) {
  if (code == TEXT_ERROR_BAD_SIZE) return "no room in the piece buffer";
  return platform_error_text(code);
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
