// SPDX-License-Identifier: MIT
// The message file's form as one whole-buffer function, written apart from
// the scanner so that the fuzz target can check the scanner against it.
#ifndef SAYTALLY_FUZZ_MESSAGE_MODEL_H_
#define SAYTALLY_FUZZ_MESSAGE_MODEL_H_

#include <string>

#include "messages.h"

struct ModelLookup {
  LookupOutcome outcome;
  std::string text;  // what lands in the caller's buffer
};

// Looks up message `number` in `file`, copying at most `capacity` bytes. When
// `complete` is false the file was cut short by a failed read after `file`.
ModelLookup model_lookup(const std::string& file, bool complete, int number, size_t capacity);

// The standard error text for an interruption whose lookup went as `lookup`.
std::string model_interruption(const ModelLookup& lookup);

#endif  // SAYTALLY_FUZZ_MESSAGE_MODEL_H_
