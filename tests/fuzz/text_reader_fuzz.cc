// SPDX-License-Identifier: MIT
// Fuzzes the text line reader: the input is a read schedule followed by the
// file's bytes, and every piece is checked against the whole-buffer model.
//
// Input: byte 0, the kind (bit 0: device) and the buffer size (bits 1-5:
// 0-7 give 1-8, 14 gives 0, 15 gives -1, 16-21 give 127, 128, 129, 199, 201
// and 4097, the rest 200; bits 6-7 are unused); byte 1, the read that fails
// (0: none, n: the n-th read); byte 2, the number of schedule entries; then
// two bytes for each (0xF000 and up: a read that yields nothing on a device,
// else the read's size, 1 to 4096, cycled); the rest is the file.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "text_model.h"
#include "text_reader.h"

namespace {

constexpr int EIO_CODE = -5;

struct Schedule {
  std::string bytes;
  bool device = false;
  std::vector<unsigned> sizes;  // 0: a read that yields nothing
  long fail_at = -1;

  size_t at = 0;
  long reads = 0;
  size_t nothing_reads = 0;  // reads that yielded nothing, so far
  bool failed = false;
  bool marker_delivered = false;
  int closes = 0;
  std::vector<ReadEvent> events;
};

int schedule_read(void* context, unsigned char* buffer, int size) {
  Schedule& s = *static_cast<Schedule*>(context);
  FUZZ_CHECK(size >= 1 && size <= 4096);
  FUZZ_CHECK(!s.failed);            // the error state is for good
  FUZZ_CHECK(!s.marker_delivered);  // so is a device's end-of-text marker
  FUZZ_CHECK(s.closes == 0);
  const long index = s.reads++;
  if (index == s.fail_at) {
    s.failed = true;
    s.events.push_back({ReadEvent::failure, 0});
    return EIO_CODE;
  }
  unsigned want = s.sizes.empty() ? 4096 : s.sizes[static_cast<size_t>(index) % s.sizes.size()];
  if (want == 0 && !s.device) want = 1;  // a disk file yields nothing only at its end
  size_t n = s.bytes.size() - s.at;
  if (n > want) n = want;
  if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  if (n == 0) {
    ++s.nothing_reads;
    s.events.push_back({ReadEvent::nothing, 0});
    return 0;
  }
  std::memcpy(buffer, s.bytes.data() + s.at, n);
  if (s.device && std::memchr(buffer, 0x1a, n) != nullptr) s.marker_delivered = true;
  s.at += n;
  s.events.push_back({ReadEvent::data, n});
  return static_cast<int>(n);
}

int schedule_close(void* context) {
  ++static_cast<Schedule*>(context)->closes;
  return 0;
}

void print_pieces(const char* title, const std::vector<std::string>& pieces) {
  std::fprintf(stderr, "%s:", title);
  for (const std::string& piece : pieces) {
    std::fputs(" \"", stderr);
    for (unsigned char c : piece) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
    std::fputs("\"", stderr);
  }
  std::fputs("\n", stderr);
}

// Small sizes split lines everywhere; 127-129 lie about the least that takes
// the reader's straight path, 199-201 about the program's own size, and 4097
// holds more than a block.
int buffer_size(unsigned code) {
  if (code < 8) return static_cast<int>(code) + 1;
  switch (code) {
    case 14:
      return 0;
    case 15:
      return -1;
    case 16:
      return 127;
    case 17:
      return 128;
    case 18:
      return 129;
    case 19:
      return 199;
    case 20:
      return 201;
    case 21:
      return 4097;
  }
  return 200;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Schedule s;
  s.device = (data[0] & 1) != 0;
  const int piece_size = buffer_size((data[0] >> 1) & 31);
  if (data[1] != 0) s.fail_at = data[1] - 1;
  size_t entries = data[2];
  size_t at = 3;
  if (entries * 2 > size - at) entries = (size - at) / 2;
  for (size_t k = 0; k < entries; ++k, at += 2) {
    const unsigned v = static_cast<unsigned>(data[at]) << 8 | data[at + 1];
    s.sizes.push_back(v >= 0xF000 ? 0 : v % 4096 + 1);
  }
  bool progress = false;
  for (unsigned v : s.sizes) progress = progress || v != 0;
  if (!progress) s.sizes.clear();  // reads that never yield would never end
  s.bytes.assign(reinterpret_cast<const char*>(data + at), size - at);

  TextReader* reader = open_text_source(ByteSource{&s, schedule_read, schedule_close},
                                        s.device ? TextKind::stream : TextKind::disk);
  FUZZ_CHECK(reader != nullptr);

  // A guard byte past the caller's buffer catches a write beyond its size.
  const size_t capacity = piece_size > 0 ? static_cast<size_t>(piece_size) : 0;
  std::vector<char> buffer(capacity + 1);
  char* const guard = buffer.data() + capacity;

  if (piece_size <= 1) {
    for (int k = 0; k < 3; ++k) {
      *guard = '#';
      char* piece = read_piece(reader, buffer.data(), piece_size);
      FUZZ_CHECK(*guard == '#');
      if (piece_size == 1) {
        FUZZ_CHECK(piece == buffer.data() && buffer[0] == '\0');
      } else {
        FUZZ_CHECK(piece == nullptr && text_error(reader) != 0);
      }
    }
    FUZZ_CHECK(close_text(reader) == 0 && s.closes == 1);
    return 0;
  }

  const size_t room = capacity - 1;
  std::vector<std::string> pieces;
  // Each call either delivers a character or meets a read that yields
  // nothing, fails or ends the text, so this bounds a reader that loops.
  const size_t limit = (s.bytes.size() + 2) * (s.sizes.size() + 1) + 16;
  size_t calls = 0;
  bool ended = false;
  int after_end = 0;
  while (after_end < 3) {
    FUZZ_CHECK(++calls <= limit);
    const size_t nothing_before = s.nothing_reads;
    const bool failed_before = s.failed;
    *guard = '#';
    char* piece = read_piece(reader, buffer.data(), piece_size);
    FUZZ_CHECK(*guard == '#');
    if (ended) {
      // No piece after an error, and none for ever at the end of a disk file
      // or after a device's marker.
      FUZZ_CHECK(piece == nullptr);
      ++after_end;
      continue;
    }
    if (piece != nullptr) {
      FUZZ_CHECK(piece == buffer.data());
      FUZZ_CHECK(!s.failed);  // characters gathered before a failure are lost
      const int length = piece_length(reader);
      FUZZ_CHECK(length >= 1 && static_cast<size_t>(length) <= room);
      FUZZ_CHECK(buffer[static_cast<size_t>(length)] == '\0');
      const void* lf = std::memchr(buffer.data(), '\n', static_cast<size_t>(length));
      FUZZ_CHECK(lf == nullptr || lf == buffer.data() + length - 1);
      pieces.emplace_back(buffer.data(), static_cast<size_t>(length));
      continue;
    }
    if (s.failed) {
      FUZZ_CHECK(!failed_before);  // the failing read came in this very call
      FUZZ_CHECK(text_error(reader) == EIO_CODE);
      ended = true;
      continue;
    }
    FUZZ_CHECK(text_error(reader) == 0);
    // No piece means the text has ended for now: a read in this call must
    // have said so, unless a device's marker ended it for good.
    FUZZ_CHECK(s.nothing_reads > nothing_before || s.marker_delivered);
    if (s.marker_delivered || s.at == s.bytes.size()) ended = true;
  }

  const ModelPieces expected = model_pieces(!s.device, room, s.bytes, s.events);
  if (pieces != expected.pieces) {
    print_pieces("reader", pieces);
    print_pieces("model", expected.pieces);
    FUZZ_CHECK(pieces == expected.pieces);
  }
  FUZZ_CHECK(expected.failed == s.failed);
  FUZZ_CHECK(text_error(reader) == (s.failed ? EIO_CODE : 0));
  FUZZ_CHECK(close_text(reader) == 0 && s.closes == 1);
  return 0;
}
