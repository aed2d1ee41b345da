// SPDX-License-Identifier: MIT
// Fuzzes the message-file scan: any file content, any message number, reads
// of any size and an optional failing read. The outcome must be one of the
// five, the text copied must stay inside the caller's buffer, and both must
// agree with the whole-buffer model; so must the standard error text.
//
// Input: bytes 0-3, the message number (big-endian, signed); byte 4, the
// buffer's capacity (below 0x80: MESSAGE_CAPACITY, else its low seven bits,
// up to MESSAGE_CAPACITY); byte 5, the size of every read (0: as asked);
// byte 6, the read that fails (0: none, n: the n-th read); the rest is the
// file.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "message_model.h"
#include "messages.h"
#include "script_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int number =
      static_cast<int>(static_cast<uint32_t>(data[0]) << 24 | static_cast<uint32_t>(data[1]) << 16 |
                       static_cast<uint32_t>(data[2]) << 8 | data[3]);
  size_t capacity = MESSAGE_CAPACITY;
  if (data[4] >= 0x80) capacity = (data[4] & 0x7f) % (MESSAGE_CAPACITY + 1);
  const std::string bytes(reinterpret_cast<const char*>(data + 7), size - 7);
  ScriptSource f;
  f.chunks = in_steps(bytes, {data[5]});
  if (data[6] != 0) f.fail_at = data[6] - 1;

  // Exactly `capacity` bytes on the heap, so the sanitizer sees any overrun.
  // (new[] rather than a vector: a zero-length buffer still has an address.)
  std::unique_ptr<char[]> text(new char[capacity]);
  ByteSource source = script_source(&f);
  const MessageLookup lookup =
      scan_messages(&source, number, text.get(), static_cast<int>(capacity));

  FUZZ_CHECK(
      lookup.outcome == LookupOutcome::found || lookup.outcome == LookupOutcome::not_in_file ||
      lookup.outcome == LookupOutcome::too_long || lookup.outcome == LookupOutcome::unreadable ||
      lookup.outcome == LookupOutcome::bad_form);
  FUZZ_CHECK(lookup.length >= 0 && static_cast<size_t>(lookup.length) <= capacity);
  // No read after a failed one, and none that asks for nothing.
  const bool failed = f.fail_at >= 0 && f.reads > f.fail_at;
  FUZZ_CHECK(!failed || f.reads == f.fail_at + 1);
  for (int asked : f.requested) FUZZ_CHECK(asked > 0);

  // The whole file when no read failed, so that a scan which stops early
  // is caught too.
  const ModelLookup expected =
      model_lookup(failed ? bytes.substr(0, f.delivered) : bytes, !failed, number, capacity);
  FUZZ_CHECK(lookup.outcome == expected.outcome);
  FUZZ_CHECK(std::string(text.get(), static_cast<size_t>(lookup.length)) == expected.text);

  std::vector<char> message(MESSAGE_CAPACITY + 64);
  const size_t written = format_interruption(lookup, text.get(), message.data(), message.size());
  FUZZ_CHECK(std::string(message.data(), written) == model_interruption(expected));
  return 0;
}
