// SPDX-License-Identifier: MIT
// A scripted file for tests: given bytes, delivered in given steps, with the
// reads from a given one on failing. It records what the code under test
// asked of it.
//
//   ScriptSource s;
//   s.chunks = in_steps("a\r\nb", {1});  // one byte a read
//   s.fail_at = 2;                        // the third read and all after fail
//   TextReader* r = open_text_source(script_source(&s), TextKind::disk);
#ifndef SAYTALLY_TESTS_SCRIPT_SOURCE_H_
#define SAYTALLY_TESTS_SCRIPT_SOURCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"

enum { SCRIPT_ERROR = -5 };  // what a failing read yields (EIO on POSIX)

struct ScriptSource {
  // Each read delivers the next chunk, cut to the size asked for; an empty
  // chunk is a read that yields nothing (a device with no input yet). After
  // the last chunk every read yields nothing.
  std::vector<std::string> chunks;
  int fail_at = -1;  // the first failing read, counted from 0; -1: none

  int reads = 0;
  size_t delivered = 0;        // bytes, in all
  std::vector<int> requested;  // the size asked for by each read
  bool closed = false;
  size_t next = 0;
  size_t offset = 0;
};

inline int script_read(void* context, unsigned char* buffer, int size) {
  ScriptSource& s = *static_cast<ScriptSource*>(context);
  s.requested.push_back(size);
  const int index = s.reads++;
  if (s.fail_at >= 0 && index >= s.fail_at) return SCRIPT_ERROR;
  if (s.next == s.chunks.size()) return 0;
  const std::string& chunk = s.chunks[s.next];
  size_t n = chunk.size() - s.offset;
  if (size < 0) size = 0;
  if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  chunk.copy(reinterpret_cast<char*>(buffer), n, s.offset);
  s.offset += n;
  s.delivered += n;
  if (s.offset == chunk.size()) {
    ++s.next;
    s.offset = 0;
  }
  return static_cast<int>(n);
}

inline int script_close(void* context) {
  static_cast<ScriptSource*>(context)->closed = true;
  return 0;
}

inline ByteSource script_source(ScriptSource* s) {
  return ByteSource{s, script_read, script_close};
}

// `bytes` cut into chunks of the given sizes, used in turn; 0 stands for all
// that is left.
inline std::vector<std::string> in_steps(const std::string& bytes, std::vector<size_t> sizes) {
  std::vector<std::string> chunks;
  for (size_t at = 0, k = 0; at < bytes.size(); ++k) {
    size_t n = sizes[k % sizes.size()];
    if (n == 0) n = bytes.size() - at;
    chunks.push_back(bytes.substr(at, n));
    at += n;
  }
  return chunks;
}

#endif  // SAYTALLY_TESTS_SCRIPT_SOURCE_H_
