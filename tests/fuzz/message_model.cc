// SPDX-License-Identifier: MIT
#include "message_model.h"

#include "interruption_texts.h"

namespace {

const std::string MAGIC = "SAYTALLY MESSAGES 1";
constexpr size_t MAX_DIGITS = 9;

ModelLookup outcome(LookupOutcome o) {
  return {o, ""};
}

}  // namespace

ModelLookup model_lookup(const std::string& file, bool complete, int number, size_t capacity) {
  const size_t n = file.size();
  // What the file's end means where the form still expects more: a real end,
  // or a failed read.
  const LookupOutcome cut = complete ? LookupOutcome::not_in_file : LookupOutcome::unreadable;

  if (file.compare(0, MAGIC.size(), MAGIC, 0, n < MAGIC.size() ? n : MAGIC.size()) != 0)
    return outcome(LookupOutcome::bad_form);
  if (n < MAGIC.size()) return outcome(complete ? LookupOutcome::bad_form : cut);
  size_t at = MAGIC.size();
  if (at < n && file[at] == '\r') ++at;
  if (at == n) return outcome(cut);
  if (file[at] != '\n') return outcome(LookupOutcome::bad_form);
  ++at;

  while (at < n) {
    const char c = file[at];
    // Empty lines, in either line end; a CR at a line's start is let pass.
    if (c == '\r' || c == '\n') {
      ++at;
      continue;
    }
    if (c == '#') {
      const size_t lf = file.find('\n', at);
      if (lf == std::string::npos) return outcome(cut);
      at = lf + 1;
      continue;
    }
    if (c < '0' || c > '9') return outcome(LookupOutcome::bad_form);
    long value = 0;
    size_t digits = 0;
    while (at < n && file[at] >= '0' && file[at] <= '9' && digits < MAX_DIGITS) {
      value = value * 10 + (file[at] - '0');
      ++digits;
      ++at;
    }
    if (at == n) return outcome(complete ? LookupOutcome::bad_form : cut);
    if (file[at] != ' ') return outcome(LookupOutcome::bad_form);
    ++at;
    const size_t lf = file.find('\n', at);
    if (value != number) {
      if (lf == std::string::npos) return outcome(cut);
      at = lf + 1;
      continue;
    }
    std::string text = file.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    // The CR of a CR LF line end is no part of the text; at a cut the byte
    // after a last CR is unknown, so that CR is not copied yet.
    const bool ends = lf != std::string::npos || complete;
    if (!text.empty() && text.back() == '\r' && (lf != std::string::npos || !complete))
      text.pop_back();
    const bool too_long = text.size() > capacity;
    if (too_long) text.resize(capacity);
    if (!ends) return {LookupOutcome::unreadable, text};
    return {too_long ? LookupOutcome::too_long : LookupOutcome::found, text};
  }
  return outcome(cut);
}

std::string model_interruption(const ModelLookup& lookup) {
  const std::string library = LOOKUP_ERROR_TEXT;
  switch (lookup.outcome) {
    case LookupOutcome::found:
      return lookup.text + "\r\n";
    case LookupOutcome::file_not_found:
      return std::string(NO_MESSAGE_FILE_TEXT) + "\r\n";
    case LookupOutcome::not_in_file:
      return std::string(NO_SUCH_MESSAGE_TEXT) + "\r\n";
    case LookupOutcome::too_long:
      return library + "(1)\r\n" + lookup.text + "\r\n";
    case LookupOutcome::unreadable:
      return library + "(2)\r\n" + lookup.text + "\r\n";
    case LookupOutcome::bad_form:
      return library + "(3)\r\n" + lookup.text + "\r\n";
  }
  return "";
}
