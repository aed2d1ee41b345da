// SPDX-License-Identifier: MIT
#include "text_reader.h"

#include <bit>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "platform.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SAYTALLY_SSE2 1
#endif

namespace {

enum { CR = '\r', LF = '\n', MARKER = 0x1A, NO_BYTE = -1 };

// A piece of the straight path is copied WIDE_COPY bytes at once, whatever
// its length, so that the usual line takes no branch on it. The block has
// room for the bytes read past its end.
enum { BLOCK_SIZE = 4096, WIDE_COPY = 128 };

// A place in the block, as the LF table holds it.
using LfPlace = uint16_t;

static_assert(std::numeric_limits<LfPlace>::max() >= BLOCK_SIZE + 1,
              "LfPlace must hold every place of a full block and the one past its end that "
              "closes the LF table: a wider block needs a wider LfPlace");
static_assert(WIDE_COPY >= 64 && WIDE_COPY % 64 == 0,
              "copy_wide copies whole 64-byte steps: WIDE_COPY must be one or more of them, or "
              "its copies run past a buffer of WIDE_COPY bytes");
static_assert(static_cast<int>(PIECE_BUFFER_SIZE) >= WIDE_COPY,
              "read_piece takes the straight path only for a buffer of WIDE_COPY bytes or more: "
              "with a smaller one the program's own pieces would all go the slow way");

bool is_white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

// block[pos, end) holds bytes taken from the file but not yet delivered. They
// are kept raw: the only translation, CR LF to LF, can only happen just before
// an LF, so it is done when a piece's LF is found. A CR (and on a disk file a
// 0x1A) that ends what was taken so far is held back until the byte after it
// is known, so block[end - 1] is never such a byte while more text may follow.
//
// The LFs of block[0, end) are found once, when the block is filled: lf_at
// holds their places in order, then one place past `end`, and next_lf is the
// first of them at or after `pos`. A piece's end is then a load, and pieces
// do not wait on each other's scan.
struct TextReader {
  ByteSource source;
  TextKind kind;
  int held;  // the held-back byte, or NO_BYTE
  int pos;
  int end;
  int error;
  int last_length;
  int next_lf;
  bool marker_seen;
  unsigned char block[BLOCK_SIZE + WIDE_COPY];
  LfPlace lf_at[BLOCK_SIZE + 1];
};

static_assert(sizeof(TextReader::block) >= (BLOCK_SIZE - 1) + WIDE_COPY,
              "a straight piece is copied WIDE_COPY bytes at once from any place before the "
              "block's end: the block needs that much room past BLOCK_SIZE");
static_assert((BLOCK_SIZE + 63) / 64 * 64 <= sizeof(TextReader::block),
              "index_lfs loads the block in 64-byte steps from its start: the last step, which "
              "begins before the block's end, must end inside the array");
static_assert(std::extent_v<decltype(TextReader::lf_at)> >= BLOCK_SIZE + 1,
              "the LF table needs a place for each byte of a block of LFs, and one more for the "
              "place past its end");

// Where the LFs of in[0, 64) are: bit k for in[k].
static uint64_t find_lf_64(const unsigned char* in) {
#ifdef SAYTALLY_SSE2
  const __m128i lf = _mm_set1_epi8(LF);
  uint64_t hits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * k));
    hits |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))} << 16 * k;
  }
  return hits;
#else
  uint64_t hits = 0;
  for (int k = 0; k < 64; ++k) hits |= uint64_t{in[k] == LF} << k;
  return hits;
#endif
}

// Whether lf_at lists every LF of block[0, end), in order, and then the place
// past the end: a missed or stray place would end a piece at the wrong byte.
[[maybe_unused]] static bool lf_table_matches(const TextReader* r) {
  int listed = 0;
  for (int at = 0; at < r->end; ++at) {
    if (r->block[at] != LF) continue;
    if (r->lf_at[listed] != at) return false;
    ++listed;
  }
  return r->lf_at[listed] == r->end + 1;
}

// Lists the LFs of block[0, end) in lf_at, then one place past the end.
static void index_lfs(TextReader* r) {
  int count = 0;
  for (int base = 0; base < r->end; base += 64) {
    uint64_t hits = find_lf_64(r->block + base);
    if (r->end - base < 64) hits &= (uint64_t{1} << (r->end - base)) - 1;
    // Most of a long line: nothing to list, and the branch is taken alike
    // for long stretches.
    if (hits == 0) continue;
    // Four places are written whatever the number found: 64 bytes of text
    // hold 0 to 4 LFs as a rule, and a branch on how many would be missed.
    // The top bit keeps the count of zeros defined, without a branch, once
    // no LF is left; what is written then lies past the LFs counted.
    for (int k = 0; k < 4; ++k) {
      r->lf_at[count] = static_cast<LfPlace>(base + std::countr_zero(hits | uint64_t{1} << 63));
      count += hits != 0;
      hits &= hits - 1;
    }
    for (; hits != 0; hits &= hits - 1)
      r->lf_at[count++] = static_cast<LfPlace>(base + std::countr_zero(hits));
  }
  r->lf_at[count] = static_cast<LfPlace>(r->end + 1);
  r->next_lf = 0;
  assert(lf_table_matches(r));
}

TextReader* open_text_source(ByteSource source, TextKind kind, int* error) {
  TextReader* r = static_cast<TextReader*>(std::malloc(sizeof(TextReader)));
  if (error != nullptr) *error = r == nullptr ? TEXT_ERROR_NO_MEMORY : 0;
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
  // Wide copies read past the bytes of a short file; they read zeros there.
  std::memset(r->block, 0, sizeof r->block);
  index_lfs(r);
  return r;
}

TextReader* open_text(const char* name, int* error) {
  if (error != nullptr) *error = 0;
  const char* begin = name;
  const char* end = name + std::strlen(name);
  while (begin < end && is_white(*begin)) ++begin;
  while (end > begin && is_white(end[-1])) --end;
  if (begin == end || *begin == ',') return nullptr;

  ByteSource source;
  TextKind kind;
  if (!platform_open_read(begin, static_cast<size_t>(end - begin), &source, &kind)) return nullptr;
  return open_text_source(source, kind, error);
}

// Refills the empty block. Yields the number of bytes now in it, 0 when the
// text has ended for now, or -1 after a failed read. Sets `*ended` when the
// text ends for now after the bytes yielded (a held CR was its last byte).
static int fill_block(TextReader* r, bool* ended) {
  r->pos = 0;
  r->end = 0;
  index_lfs(r);
  while (!r->marker_seen) {
    int start = 0;
    if (r->held != NO_BYTE) r->block[start++] = static_cast<unsigned char>(r->held);
    int64_t got = r->source.read(r->source.context, r->block + start, BLOCK_SIZE - start);
    if (got < 0) {
      r->error = static_cast<int>(got);
      return -1;
    }
    int end = start + static_cast<int>(got);
    if (r->kind == TextKind::stream && got > 0) {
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
      index_lfs(r);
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
      index_lfs(r);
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

// Spelled out where it can be: GCC makes a fixed memcpy of this size a
// `rep movs`, whose start costs more than the copy.
static void copy_64(char* out, const unsigned char* in) {
#ifdef SAYTALLY_SSE2
  for (int k = 0; k < 64; k += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
#else
  std::memcpy(out, in, 64);
#endif
}

// Copies in[0, n) to out, and maybe more of in, up to out[WIDE_COPY) or
// out[n), whichever is further; 1 <= n.
static void copy_wide(char* out, const unsigned char* in, int n) {
  for (int done = 0; done < WIDE_COPY; done += 64) copy_64(out + done, in + done);
  if (n <= WIDE_COPY) return;
  for (int done = WIDE_COPY; done + 64 < n; done += 64) copy_64(out + done, in + done);
  copy_64(out + n - 64, in + n - 64);
}

char* read_piece(TextReader* r, char* buffer, int size) {
  // The common case, straight through: the piece ends at the next LF of the
  // block, or fills the room with the byte past it still in the block, so no
  // refill, no held byte and no scan come into it. The next LF is one past
  // the end when the block has none left.
  {
    const int pos = r->pos;
    const int lf = r->lf_at[r->next_lf];
    if (r->error == 0 && size >= WIDE_COPY && (lf < r->end || size <= r->end - pos)) {
      const unsigned char* p = r->block + pos;
      const int through_lf = lf - pos + 1;
      // Without a branch: LF-only empty lines fall at random. A piece of one
      // byte is its LF alone, and p[0] then holds no CR.
      const int before_lf = through_lf >= 2 ? through_lf - 2 : 0;
      const int length = through_lf - (p[before_lf] == CR);
      if (length < size) {
        copy_wide(buffer, p, through_lf);
        buffer[length - 1] = LF;
        buffer[length] = '\0';
        r->pos = lf + 1;
        ++r->next_lf;
        r->last_length = length;
      } else {
        // A line longer than the room: as much of it as fits.
        copy_wide(buffer, p, size);
        buffer[size - 1] = '\0';
        r->pos = pos + size - 1;
        r->last_length = size - 1;
      }
      return buffer;
    }
  }
  if (r->error != 0) return nullptr;
  if (size <= 0) {
    r->error = TEXT_ERROR_BAD_SIZE;
    return nullptr;
  }
  const int room = size - 1;
  bool ended = false;
  // Kept in locals: every store to `buffer` might alias *r for the compiler.
  int stored = 0;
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
  while (r->lf_at[r->next_lf] < pos) ++r->next_lf;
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
  // The C library's own text, the same on every platform's codes.
  if (code == TEXT_ERROR_NO_MEMORY) return std::strerror(ENOMEM);
  return platform_error_text(code);
}

int close_text(TextReader* r) {
  // Freed whatever the close yields: nothing can be done with the reader
  // after a failed close, and keeping it would leak it.
  const int result = r->source.close(r->source.context);
  std::free(r);
  return result;
}
