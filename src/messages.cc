// SPDX-License-Identifier: MIT
#include "messages.h"

#include <cstring>

#include "platform.h"

namespace {

// Finds one numbered text in a message file and turns the result of that search into the bytes to
// show. find_message builds the path and opens the file, scan_messages reads it in chunks, and
// feed hands each byte to take, which moves a Scan from state to state. All progress is kept in
// that Scan, so a line may be split between two reads at any byte. format_interruption touches no
// file: it needs only the lookup's result and the text bytes stored with it.
constexpr char MAGIC[] = "SAYTALLY MESSAGES 1";
constexpr int MAGIC_LENGTH = sizeof MAGIC - 1;
// Nine digits hold a number to 999999999, so building it up in an int cannot overflow.
enum { CHUNK = 512, MAX_DIGITS = 9 };

// Line-by-line scanner, fed a chunk at a time so that it needs no heap and a
// message may be longer than any buffer.
enum class State { magic, magic_cr, line_start, number, text, skip, done };

struct Scan {
  State state = State::magic;
  int magic_matched = 0;  // bytes of MAGIC matched so far
  int digits = 0;         // of the current line's number
  int value = 0;
  bool wanted = false;  // the current line's text is the one looked for
  int text_length = 0;  // bytes of that text seen, stored or not
  // A CR has been read but not yet stored, as the next byte decides whether it is text or half of
  // a line end.
  bool pending_cr = false;
  LookupOutcome outcome = LookupOutcome::not_in_file;
};

// Counts the byte even when there is no room for it. With a capacity of 140, a text of 141 bytes
// leaves text_length at 141, which is how finish_text knows that it was too long.
void store(Scan& s, char c, char* text, int capacity) {
  if (s.text_length < capacity) text[s.text_length] = c;
  ++s.text_length;
}

int stored(const Scan& s, int capacity) {
  return s.text_length < capacity ? s.text_length : capacity;
}

void finish_text(Scan& s, int capacity) {
  s.outcome = s.text_length > capacity ? LookupOutcome::too_long : LookupOutcome::found;
  s.state = State::done;
}

// Takes one byte of the file; false when the byte breaks the file's form.
bool take(Scan& s, unsigned char c, int number, char* text, int capacity) {
  switch (s.state) {
    case State::magic:
      if (s.magic_matched == MAGIC_LENGTH && (c == '\n' || c == '\r')) {
        s.state = c == '\n' ? State::line_start : State::magic_cr;
        return true;
      }
      // The count is tested first: after all 19 bytes have matched, a further one must be refused,
      // not compared with the terminating zero of MAGIC.
      if (s.magic_matched == MAGIC_LENGTH ||
          c != static_cast<unsigned char>(MAGIC[s.magic_matched]))
        return false;
      ++s.magic_matched;
      return true;
    case State::magic_cr:
      s.state = State::line_start;
      return c == '\n';
    case State::line_start:
      // Staying in this state takes the two bytes of an empty CR LF line one after the other.
      if (c == '\n' || c == '\r') return true;  // an empty line
      if (c == '#') {
        s.state = State::skip;
        return true;
      }
      if (c < '0' || c > '9') return false;
      s.value = c - '0';
      s.digits = 1;
      s.state = State::number;
      return true;
    case State::number:
      // The value of 0108 grows as 0, 1, 10, 108. A tenth digit fails this test, then the one for
      // a blank, and so breaks the form.
      if (c >= '0' && c <= '9' && s.digits < MAX_DIGITS) {
        s.value = s.value * 10 + (c - '0');
        ++s.digits;
        return true;
      }
      if (c != ' ') return false;
      s.wanted = s.value == number;
      s.text_length = 0;
      s.pending_cr = false;
      s.state = s.wanted ? State::text : State::skip;
      return true;
    case State::text:
      // A CR belongs to the text unless the line ends right after it.
      if (c == '\n') {
        finish_text(s, capacity);
      } else {
        // The held CR is stored once another byte shows that the line goes on: in "a\rb" the b
        // stores both, while in "a\r\n" the LF ends the text and the CR is dropped.
        if (s.pending_cr) store(s, '\r', text, capacity);
        s.pending_cr = c == '\r';
        if (!s.pending_cr) store(s, static_cast<char>(c), text, capacity);
      }
      return true;
    case State::skip:
      if (c == '\n') s.state = State::line_start;
      return true;
    case State::done:
      break;
  }
  return true;
}

void feed(Scan& s, const unsigned char* bytes, int count, int number, char* text, int capacity) {
  // Leaves the loop with the byte that settles the outcome, so the rest of the chunk is never
  // checked.
  for (int k = 0; k < count && s.state != State::done; ++k) {
    if (!take(s, bytes[k], number, text, capacity)) {
      s.outcome = LookupOutcome::bad_form;
      s.state = State::done;
    }
  }
}

}  // namespace

MessageLookup scan_messages(ByteSource* source, int number, char* text, int capacity) {
  if (capacity < 0) capacity = 0;
  Scan s;
  unsigned char chunk[CHUNK];
  while (s.state != State::done) {
    const int got = source->read(source->context, chunk, CHUNK);
    if (got < 0) {
      // A read fails here only while the wanted text is still incomplete, so the caller gets its
      // beginning. A CR still held back is not part of it.
      return {LookupOutcome::unreadable, s.wanted ? stored(s, capacity) : 0};
    }
    if (got == 0) break;
    feed(s, chunk, got, number, text, capacity);
  }
  if (s.state == State::done) {
    if (s.outcome == LookupOutcome::bad_form) return {s.outcome, 0};
    return {s.outcome, stored(s, capacity)};
  }
  // The file ended mid-way through a line; a whole first line without its
  // line end is still a file with no messages.
  const bool cut_head = s.state == State::magic && s.magic_matched < MAGIC_LENGTH;
  // A file that ends in "108" has a number without its blank, so it is malformed even if that
  // number is the wanted one.
  if (cut_head || s.state == State::number) return {LookupOutcome::bad_form, 0};
  if (s.state == State::text) {
    // No LF can follow any more, so the held CR is text: "108 text\r" yields five bytes.
    if (s.pending_cr) store(s, '\r', text, capacity);
    finish_text(s, capacity);
    return {s.outcome, stored(s, capacity)};
  }
  return {LookupOutcome::not_in_file, 0};
}

MessageLookup find_message(int number, char* text, int capacity) {
  static const char RELATIVE[] = "../share/saytally/saytally.msg";
  char path[FULL_PATH_CAPACITY];
  // RELATIVE is appended without a separator, so the directory has to end in one. Its characters
  // are taken off the room offered, but not its zero, which needs no second place: the copy starts
  // on the directory's own terminator.
  if (!platform_program_dir(path, sizeof path - (sizeof RELATIVE - 1)))
    return {LookupOutcome::file_not_found, 0};
  std::memcpy(path + std::strlen(path), RELATIVE, sizeof RELATIVE);

  ByteSource source;
  switch (platform_open_no_wait(path, &source)) {
    case OpenOutcome::missing:
      return {LookupOutcome::file_not_found, 0};
    case OpenOutcome::failed:
      return {LookupOutcome::unreadable, 0};
    case OpenOutcome::opened:
      break;
  }
  const MessageLookup lookup = scan_messages(&source, number, text, capacity);
  // Only an opened source gets here, and it is closed whatever the lookup found.
  source.close(source.context);
  return lookup;
}

namespace {

struct Writer {
  char* out;
  size_t size;
  size_t used;
};

void put(Writer& w, const char* data, size_t length) {
  // Since each write is cut to the room left, used never passes size and this subtraction cannot
  // wrap.
  if (length > w.size - w.used) length = w.size - w.used;
  std::memcpy(w.out + w.used, data, length);
  w.used += length;
}

void put(Writer& w, const char* text) {
  put(w, text, std::strlen(text));
}

}  // namespace

size_t format_interruption(MessageLookup lookup, const char* text, char* out, size_t out_size) {
  Writer w{out, out_size, 0};
  // A negative length would become a huge size_t in the cast, so it counts as no text.
  const size_t length = lookup.length > 0 ? static_cast<size_t>(lookup.length) : 0;
  switch (lookup.outcome) {
    case LookupOutcome::found:
      put(w, text, length);
      break;
    case LookupOutcome::file_not_found:
      put(w, "Message file not found.");
      break;
    case LookupOutcome::not_in_file:
      put(w, "Message not found in message file.");
      break;
    case LookupOutcome::too_long:
    case LookupOutcome::unreadable:
    case LookupOutcome::bad_form:
      put(w, "Internal library error in function: _GetErrMsg");
      put(w, lookup.outcome == LookupOutcome::too_long     ? "(1)"
             : lookup.outcome == LookupOutcome::unreadable ? "(2)"
                                                           : "(3)");
      // With a full text of 140 bytes the whole comes to 46 + 3 + 2 + 140 + 2 = 193 bytes. With no
      // text, two line ends follow each other.
      put(w, "\r\n");
      put(w, text, length);
      break;
  }
  put(w, "\r\n");
  return w.used;
}
