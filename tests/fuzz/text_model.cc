// SPDX-License-Identifier: MIT
#include "text_model.h"

namespace {

constexpr char CR = '\r', LF = '\n', MARKER = '\x1a';

enum class End { nothing, failure, marker };

// Cuts the text of one stretch of reads, which `end` closes, into pieces.
void add_pieces(bool disk, size_t room, std::string raw, End end, ModelPieces* out) {
  // On a disk file a read that yields nothing is the end of the file, so a
  // 0x1A just before it is the file's last byte.
  if (disk && end == End::nothing && !raw.empty() && raw.back() == MARKER) raw.pop_back();
  // After a failure the meaning of a last CR (and on a disk file a last
  // 0x1A) is unknown: the byte after it never arrived.
  const bool last_unknown =
      end == End::failure && !raw.empty() && (raw.back() == CR || (disk && raw.back() == MARKER));
  std::string text;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == CR && i + 1 < raw.size() && raw[i + 1] == LF) {
      text += LF;
      ++i;
    } else {
      text += raw[i];
    }
  }
  std::string piece;
  for (size_t i = 0; i < text.size(); ++i) {
    piece += text[i];
    if (text[i] == LF || piece.size() == room) {
      if (last_unknown && i + 1 == text.size()) return;
      out->pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty() && end != End::failure) out->pieces.push_back(piece);
}

}  // namespace

ModelPieces model_pieces(bool disk, size_t room, const std::string& bytes,
                         const std::vector<ReadEvent>& reads) {
  ModelPieces out{{}, false};
  size_t delivered = 0;
  for (const ReadEvent& read : reads)
    if (read.type == ReadEvent::data) delivered += read.length;
  // On a device the first 0x1A ends the text for good.
  size_t marker = std::string::npos;
  if (!disk) marker = bytes.substr(0, delivered).find(MARKER);

  size_t start = 0, at = 0;
  for (const ReadEvent& read : reads) {
    if (read.type == ReadEvent::data) {
      at += read.length;
      continue;
    }
    if (marker < at) break;
    add_pieces(disk, room, bytes.substr(start, at - start),
               read.type == ReadEvent::failure ? End::failure : End::nothing, &out);
    start = at;
    if (read.type == ReadEvent::failure) {
      out.failed = true;
      return out;
    }
  }
  if (marker != std::string::npos && marker >= start)
    add_pieces(disk, room, bytes.substr(start, marker - start), End::marker, &out);
  return out;
}
