// SPDX-License-Identifier: MIT
#include "messages.h"

#include <gtest/gtest.h>

#include <string>

#include "interruption_texts.h"
#include "script_source.h"

namespace {

// Tests the message file scanner and the wording made from its outcomes. The scan helper plays a
// string through a scripted source, in reads of a chosen size and with an optional failure, and
// returns the outcome with the copied bytes as a string. The scanner tests compare both with what
// a given file should yield. The formatting test makes its lookups by hand, so it depends on no
// scan.
struct Scanned {
  LookupOutcome outcome;
  std::string text;
};

// `file` in reads of `step` bytes, every read from `fail_at` on failing.
Scanned scan(const std::string& file, int number, size_t step, int fail_at = -1) {
  ScriptSource script;
  script.chunks = in_steps(file, {step});
  script.fail_at = fail_at;
  ByteSource source = script_source(&script);
  char text[MESSAGE_CAPACITY];
  MessageLookup lookup = scan_messages(&source, number, text, sizeof text);
  EXPECT_GE(lookup.length, 0);
  EXPECT_LE(lookup.length, MESSAGE_CAPACITY);
  // The scanner writes no terminator, so the string is built from the reported length alone.
  return {lookup.outcome, std::string(text, static_cast<size_t>(lookup.length))};
}

// Twenty bytes with its LF. Cases about the head itself, or about CR LF lines, spell out their own
// first line instead.
const std::string HEAD = "SAYTALLY MESSAGES 1\n";

TEST(ScanMessages, Outcomes) {
  // One byte more than MESSAGE_CAPACITY, the shortest text that is too long; the case using it
  // expects the first 140 bytes back.
  const std::string long_text(141, 'm');
  struct {
    const char* name;
    std::string file;
    int number;
    LookupOutcome outcome;
    std::string text;
  } cases[] = {
      {"found", HEAD + "107 brk\n108 Ctrl-C here\n109 end\n", 108, LookupOutcome::found,
       "Ctrl-C here"},
      {"CR LF lines", "SAYTALLY MESSAGES 1\r\n# c\r\n\r\n108 text\r\n", 108, LookupOutcome::found,
       "text"},
      {"last line without end", HEAD + "108 text", 108, LookupOutcome::found, "text"},
      {"CR inside the text stays", HEAD + "108 a\rb\n", 108, LookupOutcome::found, "a\rb"},
      {"CR ends the file's last line", HEAD + "108 text\r", 108, LookupOutcome::found, "text\r"},
      {"empty text", HEAD + "108 \n", 108, LookupOutcome::found, ""},
      {"first of two wins", HEAD + "108 one\n108 two\n", 108, LookupOutcome::found, "one"},
      {"leading zeros", HEAD + "0108 z\n", 108, LookupOutcome::found, "z"},
      {"exactly 140", HEAD + "108 " + std::string(140, 'm') + "\n", 108, LookupOutcome::found,
       std::string(140, 'm')},
      {"too long", HEAD + "108 " + long_text + "\n", 108, LookupOutcome::too_long,
       std::string(140, 'm')},
      {"missing number", HEAD + "107 a\n109 b\n", 108, LookupOutcome::not_in_file, ""},
      {"head only", "SAYTALLY MESSAGES 1", 108, LookupOutcome::not_in_file, ""},
      {"empty file", "", 108, LookupOutcome::bad_form, ""},
      {"wrong head", "SAYTALLY MESSAGES 2\n108 x\n", 108, LookupOutcome::bad_form, ""},
      {"head with more", "SAYTALLY MESSAGES 1 \n108 x\n", 108, LookupOutcome::bad_form, ""},
      {"cut head", "SAYTALLY MESS", 108, LookupOutcome::bad_form, ""},
      {"line without number", HEAD + "hello\n108 x\n", 108, LookupOutcome::bad_form, ""},
      {"number without blank", HEAD + "108\n", 108, LookupOutcome::bad_form, ""},
      {"number too long", HEAD + "1234567890 x\n", 108, LookupOutcome::bad_form, ""},
      {"malformed after the match", HEAD + "108 x\nbad\n", 108, LookupOutcome::found, "x"},
      {"a 9 starts a number", HEAD + "9 Nine.\n108 x\n", 108, LookupOutcome::found, "x"},
      {"head ended by a lone CR", "SAYTALLY MESSAGES 1\rx108 Hello\n", 108, LookupOutcome::bad_form,
       ""},
      {"file ends inside a number", HEAD + "107 a\n108", 108, LookupOutcome::bad_form, ""},
  };
  for (const auto& c : cases) {
    // Steps of 1 put a read boundary between any two bytes, also inside a CR LF, a number or the
    // head. Steps of 7 cut lines at varying places, and 512 delivers each of these files in one
    // read. The result must not depend on the step.
    for (size_t step : {1, 7, 512}) {
      // All cases share the two checks below, so a failure has to name its case and step.
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(step));
      Scanned s = scan(c.file, c.number, step);
      EXPECT_EQ(s.outcome, c.outcome);
      EXPECT_EQ(s.text, c.text);
    }
  }
}

TEST(ScanMessages, ReadFailureKeepsWhatWasCopied) {
  const std::string file = HEAD + "108 partial text\n";
  // At one byte a read, 20 bytes of head, 4 of "108 " and 7 of text make 31 good reads. Counted
  // from 0, read 31 is the first to fail, just after "partial".
  Scanned s = scan(file, 108, 1, static_cast<int>(HEAD.size()) + 4 + 7);
  EXPECT_EQ(s.outcome, LookupOutcome::unreadable);
  EXPECT_EQ(s.text, "partial");
  // Fails after three bytes of the head. That is unreadable and not bad_form, because a failed
  // read is reported before the scanner judges where the file ended.
  s = scan(file, 108, 1, 3);
  EXPECT_EQ(s.outcome, LookupOutcome::unreadable);
  EXPECT_EQ(s.text, "");
}

TEST(FormatInterruption, EveryOutcome) {
  const std::string lib = LOOKUP_ERROR_TEXT;
  struct {
    LookupOutcome outcome;
    std::string text;
    std::string expected;
  } cases[] = {
      {LookupOutcome::found, "Stopped.", "Stopped.\r\n"},
      {LookupOutcome::file_not_found, "", std::string(NO_MESSAGE_FILE_TEXT) + "\r\n"},
      {LookupOutcome::not_in_file, "", std::string(NO_SUCH_MESSAGE_TEXT) + "\r\n"},
      {LookupOutcome::too_long, "abc", lib + "(1)\r\nabc\r\n"},
      {LookupOutcome::unreadable, "", lib + "(2)\r\n\r\n"},
      {LookupOutcome::bad_form, "", lib + "(3)\r\n\r\n"},
  };
  for (const auto& c : cases) {
    char out[MESSAGE_CAPACITY + 64];
    // The length is that of the case's text, so an empty text after an error line leaves two line
    // ends in a row, as the expected strings show.
    MessageLookup lookup{c.outcome, static_cast<int>(c.text.size())};
    size_t n = format_interruption(lookup, c.text.data(), out, sizeof out);
    // Only the n bytes stored are compared, as the output has no terminator either.
    EXPECT_EQ(std::string(out, n), c.expected);
  }
  // A full 140-byte text still fits whole.
  std::string full(MESSAGE_CAPACITY, 'm');
  char out[MESSAGE_CAPACITY + 64];
  // The longest outcome takes 193 of the 204 bytes in the buffer, so nothing may be cut, the
  // closing CR LF included.
  size_t n = format_interruption({LookupOutcome::too_long, MESSAGE_CAPACITY}, full.data(), out,
                                 sizeof out);
  EXPECT_EQ(std::string(out, n), lib + "(1)\r\n" + full + "\r\n");
}

}  // namespace
