// SPDX-License-Identifier: MIT
// The text rules as one whole-buffer function, written apart from the reader
// so that the fuzz target can check the reader against it.
#ifndef SAYTALLY_FUZZ_TEXT_MODEL_H_
#define SAYTALLY_FUZZ_TEXT_MODEL_H_

#include <string>
#include <vector>

// What one read of the file did, in the order the reads came.
struct ReadEvent {
  enum Type { data, nothing, failure } type;
  size_t length;  // bytes delivered, for `data`
};

struct ModelPieces {
  std::vector<std::string> pieces;
  bool failed;  // the text ended by a failed read
};

// The pieces that a reader with `room` characters a piece must deliver from
// `bytes` when the file's reads went as `reads` says. A read that yields
// nothing ends the text for now (on a disk file it is the end of the file);
// a failed read ends it for good and loses the piece it interrupts.
ModelPieces model_pieces(bool disk, size_t room, const std::string& bytes,
                         const std::vector<ReadEvent>& reads);

#endif  // SAYTALLY_FUZZ_TEXT_MODEL_H_
