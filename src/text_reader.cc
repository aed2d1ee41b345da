// SPDX-License-Identifier: MIT
// The text reader: a file's text handed out piece by piece under the CR LF
// rules, from 4096-byte blocks and a table of each block's LFs.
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
// its length, so that the usual line takes no branch on it; in a block dense
// with LFs, where most pieces are an empty line, NARROW_COPY bytes. The block
// has room for the bytes read past its end, and GUARD bytes before it, the
// last of which is never a CR, so that the byte before any LF can be loaded.
enum { BLOCK_SIZE = 4096, WIDE_COPY = 128, NARROW_COPY = 16, GUARD = 16 };

// A block is dense when its lines are DENSE_LINE bytes long or less on
// average: most of its pieces then fit the narrow copy.
enum { DENSE_LINE = 8 };

// LFs are scattered when a block holds one for every SCATTERED_MOST to
// every two of its 64-byte steps: whether a step holds one is then a guess.
enum { SCATTERED_MOST = 8 };

// A place in the block, as the LF table holds it.
using LfPlace = uint16_t;

static_assert(std::numeric_limits<LfPlace>::max() >= BLOCK_SIZE + 1,
              "LfPlace must hold every place of a full block and the one past its end that "
              "closes the LF table: a wider block needs a wider LfPlace");
static_assert(WIDE_COPY >= 64 && WIDE_COPY % 64 == 0,
              "copy_wide copies whole 64-byte steps: WIDE_COPY must be one or more of them, or "
              "its copies run past a buffer of WIDE_COPY bytes");
static_assert(NARROW_COPY <= WIDE_COPY && NARROW_COPY == 16,
              "the narrow copy is one 16-byte load and store, within the room that the straight "
              "path may write and the bytes past the block's end that it may read");
static_assert(GUARD >= 1 && GUARD % 16 == 0,
              "the byte before a block's first LF is the guard's last: there must be one, and the "
              "block stays as aligned as the reader");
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
//
// A failed read or call leaves block[pos, end) empty, so that the straight
// path, which looks at no error, cannot take a piece after it.
struct TextReader {
  ByteSource source;
  TextKind kind;
  int held;  // the held-back byte, or NO_BYTE
  int pos;
  int end;
  int error;
  int last_length;
  int next_lf;
  bool dense;      // block[0, end) is dense with LFs
  bool scattered;  // the last block's LFs were scattered
  bool marker_seen;
  // The guard, then the block: see block_of.
  alignas(16) unsigned char bytes[GUARD + BLOCK_SIZE + WIDE_COPY];
  LfPlace lf_at[BLOCK_SIZE + 1];
};

static_assert(sizeof(TextReader::bytes) >= GUARD + (BLOCK_SIZE - 1) + WIDE_COPY,
              "a straight piece is copied WIDE_COPY bytes at once from any place before the "
              "block's end: the block needs that much room past BLOCK_SIZE");
static_assert(GUARD + (BLOCK_SIZE + 63) / 64 * 64 <= sizeof(TextReader::bytes),
              "index_lfs loads the block in 64-byte steps from its start: the last step, which "
              "begins before the block's end, must end inside the array");
static_assert(std::extent_v<decltype(TextReader::lf_at)> >= BLOCK_SIZE + 1,
              "the LF table needs a place for each byte of a block of LFs, and one more for the "
              "place past its end");

// The block's bytes, after the guard: block_of(r)[-1] may be loaded, and is
// never a CR.
static unsigned char* block_of(TextReader* r) {
  return r->bytes + GUARD;
}

static const unsigned char* block_of(const TextReader* r) {
  return r->bytes + GUARD;
}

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
  const unsigned char* block = block_of(r);
  int listed = 0;
  for (int at = 0; at < r->end; ++at) {
    if (block[at] != LF) continue;
    if (r->lf_at[listed] != at) return false;
    ++listed;
  }
  return r->lf_at[listed] == r->end + 1 && block[-1] != CR;
}

// Lists the LFs of block[0, end) in lf_at; yields how many. Where they are
// `scattered`, one a 64-byte step or none at random, no branch asks which;
// in text most steps hold none (most of a long line, a branch taken alike
// for long stretches) or a few.
template <bool scattered>
static int list_lfs(TextReader* r) {
  const unsigned char* block = block_of(r);
  int count = 0;
  for (int base = 0; base < r->end; base += 64) {
    uint64_t hits = find_lf_64(block + base);
    if (r->end - base < 64) hits &= (uint64_t{1} << (r->end - base)) - 1;
    if (!scattered && hits == 0) continue;
    // Places are written whatever the number found, as a branch on how many
    // would be missed: one where LFs are scattered, four in text, whose 64
    // bytes hold 0 to 4 LFs as a rule. The top bit keeps the count of zeros
    // defined once no LF is left; what is written then lies past the LFs
    // counted.
    for (int k = 0; k < (scattered ? 1 : 4); ++k) {
      r->lf_at[count] = static_cast<LfPlace>(base + std::countr_zero(hits | uint64_t{1} << 63));
      count += hits != 0;
      hits &= hits - 1;
    }
    for (; hits != 0; hits &= hits - 1)
      r->lf_at[count++] = static_cast<LfPlace>(base + std::countr_zero(hits));
  }
  return count;
}

// Lists the LFs of block[0, end) in lf_at, then one place past the end.
static void index_lfs(TextReader* r) {
  const int count = r->scattered ? list_lfs<true>(r) : list_lfs<false>(r);
  r->lf_at[count] = static_cast<LfPlace>(r->end + 1);
  r->next_lf = 0;
  r->dense = count * DENSE_LINE >= r->end && count > 0;
  // The next block is likely to be like this one.
  const int steps = (r->end + 63) / 64;
  if (steps > 0) r->scattered = count * SCATTERED_MOST >= steps && count * 2 <= steps;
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
  r->scattered = false;
  // The guard is zero for good; wide copies read past the bytes of a short
  // file, and read zeros there.
  std::memset(r->bytes, 0, sizeof r->bytes);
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
  int failed_after_open = 0;
  if (!platform_open_read(begin, static_cast<size_t>(end - begin), &source, &kind,
                          &failed_after_open)) {
    if (error != nullptr) *error = failed_after_open;
    return nullptr;
  }
  return open_text_source(source, kind, error);
}

// Reads once into the empty block, after the held byte if there is one, and
// ends a stream's text at its first marker. Yields the bytes now in the
// block, the held byte among them, or -1 after a failed read; `*got` is what
// the read gave.
static int read_block(TextReader* r, int* got) {
  unsigned char* block = block_of(r);
  int start = 0;
  if (r->held != NO_BYTE) block[start++] = static_cast<unsigned char>(r->held);
  *got = r->source.read(r->source.context, block + start, BLOCK_SIZE - start);
  if (*got < 0) {
    r->error = *got;
    return -1;
  }
  if (r->kind == TextKind::stream && *got > 0) {
    const void* marker = std::memchr(block + start, MARKER, static_cast<size_t>(*got));
    if (marker != nullptr) {
      r->marker_seen = true;
      return static_cast<int>(static_cast<const unsigned char*>(marker) - block);
    }
  }
  return start + *got;
}

// Refills the empty block. Yields the number of bytes now in it, 0 when the
// text has ended for now, or -1 after a failed read. Sets `*ended` when the
// text ends for now after the bytes yielded (a held CR was its last byte).
static int fill_block(TextReader* r, bool* ended) {
  r->pos = 0;
  r->end = 0;
  index_lfs(r);
  while (!r->marker_seen) {
    int got;
    int end = read_block(r, &got);
    if (end < 0) return -1;
    const int held = r->held;
    r->held = NO_BYTE;
    if (got == 0 || r->marker_seen) {
      // The text ends here: a held CR is its last character, a held disk
      // 0x1A was the file's last byte and is not text.
      if (held == MARKER) --end;
      *ended = true;
    } else {
      const unsigned char last = block_of(r)[end - 1];
      if (last == CR || (last == MARKER && r->kind == TextKind::disk)) {
        r->held = last;
        --end;
      }
      // A block that was a lone held byte: read on to learn what follows it.
      if (end == 0) continue;
    }
    r->end = end;
    index_lfs(r);
    return end;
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

// Copies in[0, NARROW_COPY) to out: one load and one store.
static void copy_narrow(char* out, const unsigned char* in) {
#ifdef SAYTALLY_SSE2
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
#else
  std::memcpy(out, in, NARROW_COPY);
#endif
}

// Whether the next piece for a buffer of `size` bytes lies whole in the
// block: it ends at the block's next LF, or fills the room with the byte past
// it still in the block, so that no refill, held byte or scan comes into it.
// The next LF is one past the end when the block has none left.
static bool is_straight(const TextReader* r, int size) {
  const int lf = r->lf_at[r->next_lf];
  return size >= WIDE_COPY && (lf < r->end || size <= r->end - r->pos);
}

// The piece straight from the block, where is_straight says it lies.
static char* read_straight(TextReader* r, char* buffer, int size) {
  assert(r->error == 0);
  const unsigned char* block = block_of(r);
  const int pos = r->pos;
  const int lf = r->lf_at[r->next_lf];
  const unsigned char* p = block + pos;
  const int through_lf = lf - pos + 1;
  // Without a branch: LF-only empty lines fall at random. Where the byte
  // before the LF lies before the piece (the guard, or the last byte of the
  // piece before), it is no CR: a CR before an LF goes in the LF's piece.
  assert(through_lf >= 2 || block[lf - 1] != CR);
  const int length = through_lf - (block[lf - 1] == CR);
  if (length < size) {
    if (r->dense && through_lf <= NARROW_COPY) {
      copy_narrow(buffer, p);
    } else {
      copy_wide(buffer, p, through_lf);
    }
    // The LF, over the CR of a CR LF, and the terminator: one store.
    std::memcpy(buffer + length - 1, "\n", 2);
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

// The piece gathered the long way: across a refill, up to a held byte or the
// end of the text, or into a buffer too small for the straight path.
static char* read_gathered(TextReader* r, char* buffer, int size) {
  if (r->error != 0) return nullptr;
  if (size <= 0) {
    r->error = TEXT_ERROR_BAD_SIZE;
    r->end = r->pos;  // no straight piece after the error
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
    const unsigned char* p = block_of(r) + pos;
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

char* read_piece(TextReader* r, char* buffer, int size) {
  return is_straight(r, size) ? read_straight(r, buffer, size) : read_gathered(r, buffer, size);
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
