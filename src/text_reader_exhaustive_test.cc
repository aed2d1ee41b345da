// SPDX-License-Identifier: MIT
// Every short file under every read schedule that matters, disk and device,
// against the model of the text rules: the tables of text_reader_test.cc pick
// cases, this leaves none out where CR, LF and 0x1A meet a read, block or
// piece end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/text_model.h"
#include "quote_count.h"
#include "script_source.h"
#include "text_reader.h"

namespace {

constexpr char ALPHABET[] = {'a', '\r', '\n', '\x1a', '\0'};
constexpr int FAILURES_SHOWN = 5;

#ifdef SAYTALLY_UNDER_EMULATOR
// Each length multiplies the cases by five: under an emulator one length less.
constexpr size_t SHORT_LENGTH = 6, STRADDLE_LENGTH = 4;
constexpr const char* BOUND = "emulator bound (SAYTALLY_UNDER_EMULATOR)";
#else
constexpr size_t SHORT_LENGTH = 7, STRADDLE_LENGTH = 5;
constexpr const char* BOUND = "full bound";
#endif

// How the file's bytes come: the reads' sizes, whether a device pauses (a read
// that yields nothing) after each of them, and whether the second read fails.
enum class Cut { blocks, bytes, after_cr_and_marker };

struct Schedule {
  const char* name;
  Cut cut;
  bool pauses;  // for a device only: on a disk file such a read is the end
  bool second_read_fails;
};

constexpr Schedule BLOCKS = {"reads of up to 4096", Cut::blocks, false, false};
constexpr Schedule BYTES = {"one byte a read", Cut::bytes, false, false};
constexpr Schedule AFTER = {"reads ending after each CR and 0x1A", Cut::after_cr_and_marker, false,
                            false};
constexpr Schedule AFTER_FAILING = {"reads ending after each CR and 0x1A, the second failing",
                                    Cut::after_cr_and_marker, false, true};
constexpr Schedule BLOCKS_FAILING = {"reads of up to 4096, the second failing", Cut::blocks, false,
                                     true};
constexpr Schedule PAUSED_BYTES = {"one byte a read, an empty read after each", Cut::bytes, true,
                                   false};
constexpr Schedule PAUSED_AFTER = {"reads ending after each CR and 0x1A, an empty read after each",
                                   Cut::after_cr_and_marker, true, false};

std::vector<std::string> chunks_of(const std::string& bytes, const Schedule& schedule) {
  std::vector<std::string> cut;
  if (schedule.cut == Cut::blocks) {
    // The reader asks for at most a block, so one chunk gives whole blocks.
    if (!bytes.empty()) cut.push_back(bytes);
  } else if (schedule.cut == Cut::bytes) {
    cut = in_steps(bytes, {1});
  } else {
    for (size_t at = 0; at < bytes.size();) {
      const size_t end = std::min(bytes.find_first_of("\r\x1a", at), bytes.size() - 1) + 1;
      cut.push_back(bytes.substr(at, end - at));
      at = end;
    }
  }
  if (!schedule.pauses) return cut;
  std::vector<std::string> paused;
  for (std::string& chunk : cut) {
    paused.push_back(std::move(chunk));
    paused.emplace_back();
  }
  return paused;
}

// The script, and what each read did, as the model takes it.
struct Recorded {
  ScriptSource script;
  std::vector<ReadEvent> events;
  bool marker_delivered = false;
};

int recorded_read(void* context, unsigned char* buffer, int size) {
  Recorded& r = *static_cast<Recorded*>(context);
  const int got = script_read(&r.script, buffer, size);
  if (got < 0) {
    r.events.push_back({ReadEvent::failure, 0});
  } else if (got == 0) {
    r.events.push_back({ReadEvent::nothing, 0});
  } else {
    r.events.push_back({ReadEvent::data, static_cast<size_t>(got)});
    if (std::memchr(buffer, 0x1a, static_cast<size_t>(got)) != nullptr) r.marker_delivered = true;
  }
  return got;
}

int recorded_close(void* context) {
  return script_close(&static_cast<Recorded*>(context)->script);
}

TextReader* open_recorded(Recorded* r, const std::vector<std::string>& chunks, TextKind kind,
                          const Schedule& schedule) {
  r->script.chunks = chunks;
  if (schedule.second_read_fails) r->script.fail_at = 1;
  return open_text_source(ByteSource{r, recorded_read, recorded_close}, kind);
}

bool same_events(const std::vector<ReadEvent>& a, const std::vector<ReadEvent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].type != b[k].type || a[k].length != b[k].length) return false;
  return true;
}

// The project's count: a lone LF counts only at the start of a line, not as
// the line end of a line that filled whole pieces.
int64_t empty_lines(const std::vector<std::string>& pieces) {
  int64_t quotes = 0;
  bool at_line_start = true;
  for (const std::string& piece : pieces) {
    const bool ends_line = piece.back() == '\n';
    if (at_line_start && piece == "\n") ++quotes;
    at_line_start = ends_line;
  }
  return quotes;
}

// `bytes` as C strings; a long run of one byte as "a"*198, so that a piece of
// filler does not hide the bytes that matter.
std::string escaped(const std::string& bytes) {
  std::string out;
  size_t plain = 0;  // start of the bytes not yet shown
  auto show_plain = [&](size_t to) {
    if (to == plain) return;
    if (!out.empty()) out += ' ';
    out += ::testing::PrintToString(bytes.substr(plain, to - plain));
  };
  for (size_t k = 0; k < bytes.size();) {
    size_t run = 1;
    while (k + run < bytes.size() && bytes[k + run] == bytes[k]) ++run;
    if (run >= 8) {
      show_plain(k);
      if (!out.empty()) out += ' ';
      out += ::testing::PrintToString(bytes.substr(k, 1)) + "*" + std::to_string(run);
      plain = k + run;
    }
    k += run;
  }
  show_plain(bytes.size());
  return out.empty() ? "\"\"" : out;
}

// The reads as the reader made them, a run of alike ones as 1*199; those
// from `own` on the test made.
std::string reads_of(const std::vector<ReadEvent>& events, size_t own) {
  std::string out;
  for (size_t k = 0; k < events.size();) {
    const ReadEvent& e = events[k];
    size_t run = 1;
    while (k + run < events.size() && k + run != own && events[k + run].type == e.type &&
           events[k + run].length == e.length)
      ++run;
    if (k == own) out += ", then for the model:";
    if (!out.empty()) out += ' ';
    out += e.type == ReadEvent::data      ? std::to_string(e.length)
           : e.type == ReadEvent::nothing ? "empty"
                                          : "failed";
    if (run > 1) out += '*' + std::to_string(run);
    k += run;
  }
  return out;
}

std::string piece_or_none(const std::vector<std::string>& pieces, size_t k) {
  return k < pieces.size() ? escaped(pieces[k]) : "(none)";
}

struct Case {
  std::string filler;  // ordinary text before the bytes of interest
  std::string bytes;
  TextKind kind;
  const Schedule* schedule;
};

struct Outcome {
  std::vector<std::string> pieces;
  int error;
  std::vector<ReadEvent> events;
  size_t reader_reads;  // the events of the reader's own reads; the rest were the test's
  std::string breach;   // a broken promise of the interface, if any
};

// Reads every piece, as long as the text may go on: a device is asked again
// after an empty read, until its script is done.
Outcome read_every_piece(const Case& c, const std::vector<std::string>& chunks, size_t size) {
  Outcome out;
  Recorded rec;
  TextReader* r = open_recorded(&rec, chunks, c.kind, *c.schedule);
  if (r == nullptr) return {{}, 0, {}, 0, "open_text_source yielded null"};
  char buffer[PIECE_BUFFER_SIZE];
  out.reader_reads = SIZE_MAX;
  const size_t limit = 2 * (size + rec.script.chunks.size()) + 8;
  for (size_t calls = 0; calls < limit; ++calls) {
    const size_t reads_before = rec.events.size();
    const char* piece = read_piece(r, buffer, PIECE_BUFFER_SIZE);
    if (piece != nullptr) {
      const int length = piece_length(r);
      if (length < 1 || length >= PIECE_BUFFER_SIZE || buffer[length] != '\0') {
        out.breach = "piece of length " + std::to_string(length) + " or without its terminator";
        break;
      }
      out.pieces.emplace_back(buffer, static_cast<size_t>(length));
      continue;
    }
    if (text_error(r) != 0) break;
    // No piece: this call met the text's end for now, or a device's marker
    // ended it before.
    bool met_end = false;
    for (size_t k = reads_before; k < rec.events.size(); ++k)
      met_end = met_end || rec.events[k].type != ReadEvent::data;
    if (!met_end && !(c.kind == TextKind::stream && rec.marker_delivered)) {
      out.breach = "no piece, but no read said the text had ended (the rest read for the model)";
      // Read the rest as scheduled, so that the model can say what was lost.
      out.reader_reads = rec.events.size();
      unsigned char rest[4096];
      int64_t got;
      do {
        got = recorded_read(&rec, rest, sizeof rest);
      } while (got > 0 || (got == 0 && rec.script.next < rec.script.chunks.size()));
      break;
    }
    if (c.kind == TextKind::disk || rec.events.size() == reads_before ||
        rec.script.next == rec.script.chunks.size())
      break;
  }
  out.error = text_error(r);
  out.events = rec.events;
  if (out.reader_reads == SIZE_MAX) out.reader_reads = out.events.size();
  if (close_text(r) != 0 || !rec.script.closed) out.breach += " (close failed)";
  return out;
}

class Checker {
 public:
  // Checks one case; false when enough failures have been shown.
  bool check(const Case& c) {
    ++cases_;
    const std::string file = c.filler + c.bytes;
    const bool disk = c.kind == TextKind::disk;
    const std::vector<std::string> chunks = chunks_of(file, *c.schedule);
    const Outcome got = read_every_piece(c, chunks, file.size());
    const ModelPieces want = model_pieces(disk, PIECE_BUFFER_SIZE - 1, file, got.events);

    // The program's own use: one count_quotes on a fresh reader, which stops
    // at the first end, so a device that pauses ends its count there.
    Recorded rec;
    TextReader* r = open_recorded(&rec, chunks, c.kind, *c.schedule);
    const QuoteCount count = count_quotes(r);
    close_text(r);
    const ModelPieces count_want =
        same_events(rec.events, got.events)
            ? want
            : model_pieces(disk, PIECE_BUFFER_SIZE - 1, file, rec.events);
    const int64_t quotes = empty_lines(count_want.pieces);
    const int want_error = want.failed ? SCRIPT_ERROR : 0;
    const int count_want_error = count_want.failed ? SCRIPT_ERROR : 0;

    if (got.breach.empty() && got.pieces == want.pieces && got.error == want_error &&
        count.quotes == quotes && count.error == count_want_error)
      return true;

    std::string report = "bytes " + escaped(c.bytes);
    if (!c.filler.empty())
      report += " after " + std::to_string(c.filler.size()) + " bytes of filler ending in " +
                escaped(c.filler.substr(c.filler.size() - 3));
    report += disk ? ", disk file" : ", device";
    report += std::string(", ") + c.schedule->name +
              "\n  reads: " + reads_of(got.events, got.reader_reads) + "\n";
    if (!got.breach.empty()) report += "  " + got.breach + "\n";
    size_t k = 0;
    while (k < got.pieces.size() && k < want.pieces.size() && got.pieces[k] == want.pieces[k]) ++k;
    if (k < got.pieces.size() || k < want.pieces.size())
      report += "  piece " + std::to_string(k) + " of " + std::to_string(want.pieces.size()) +
                ": reader " + piece_or_none(got.pieces, k) + ", model " +
                piece_or_none(want.pieces, k) + "\n";
    if (got.breach.empty() && got.error != want_error)
      report += "  text_error " + std::to_string(got.error) + ", model " +
                std::to_string(want_error) + "\n";
    if (count.quotes != quotes || count.error != count_want_error)
      report += "  count_quotes " + std::to_string(count.quotes) + " (error " +
                std::to_string(count.error) + "), model " + std::to_string(quotes) + " (error " +
                std::to_string(count_want_error) +
                ") with reads: " + reads_of(rec.events, rec.events.size()) + "\n";
    ADD_FAILURE() << report;
    if (++failures_ < FAILURES_SHOWN) return true;
    ADD_FAILURE() << "stopped after " << FAILURES_SHOWN << " failures, at case " << cases_;
    return false;
  }

  long cases() const { return cases_; }

 private:
  long cases_ = 0;
  int failures_ = 0;
};

const std::vector<const Schedule*>& schedules(TextKind kind) {
  static const std::vector<const Schedule*> disk = {&BLOCKS, &BYTES, &AFTER, &AFTER_FAILING};
  static const std::vector<const Schedule*> device = {&BLOCKS,        &BYTES,        &AFTER,
                                                      &AFTER_FAILING, &PAUSED_BYTES, &PAUSED_AFTER};
  return kind == TextKind::disk ? disk : device;
}

// Calls `visit` with every string over the alphabet of 0 to `longest` bytes
// until it yields false; yields false then.
template <typename Visit>
bool every_input(size_t longest, Visit visit) {
  std::string bytes;
  for (size_t length = 0; length <= longest; ++length) {
    std::vector<size_t> digits(length, 0);
    bytes.assign(length, ALPHABET[0]);
    while (true) {
      if (!visit(bytes)) return false;
      size_t k = 0;
      while (k < length && ++digits[k] == sizeof ALPHABET)
        digits[k] = 0, bytes[k] = ALPHABET[0], ++k;
      if (k == length) break;
      bytes[k] = ALPHABET[digits[k]];
    }
  }
  return true;
}

void note(const char* what, size_t longest, long cases) {
  std::printf("[   NOTE   ] %s: inputs of 0 to %zu bytes, %ld cases, %s\n", what, longest, cases,
              BOUND);
}

TEST(ReadPieceExhaustive, EveryShortInputUnderEveryReadSchedule) {
  Checker checker;
  every_input(SHORT_LENGTH, [&](const std::string& bytes) {
    for (TextKind kind : {TextKind::disk, TextKind::stream})
      for (const Schedule* schedule : schedules(kind))
        if (!checker.check({"", bytes, kind, schedule})) return false;
    return true;
  });
  note("short inputs", SHORT_LENGTH, checker.cases());
}

// Lines of ordinary text ending in LF just before the input, so that the
// input starts a line and only the block end meets it.
std::string block_filler(size_t length) {
  std::string filler(length, 'a');
  for (size_t k = 63; k < length; k += 64) filler[k] = '\n';
  filler.back() = '\n';
  return filler;
}

TEST(ReadPieceExhaustive, EveryInputAcrossABlockEnd) {
  static const std::vector<const Schedule*> disk = {&BLOCKS, &AFTER, &BLOCKS_FAILING};
  static const std::vector<const Schedule*> device = {&BLOCKS, &AFTER, &BLOCKS_FAILING,
                                                      &PAUSED_AFTER};
  std::vector<std::string> fillers;
  for (size_t start = 4093; start <= 4096; ++start) fillers.push_back(block_filler(start));
  Checker checker;
  every_input(STRADDLE_LENGTH, [&](const std::string& bytes) {
    for (const std::string& filler : fillers)
      for (TextKind kind : {TextKind::disk, TextKind::stream})
        for (const Schedule* schedule : kind == TextKind::disk ? disk : device)
          if (!checker.check({filler, bytes, kind, schedule})) return false;
    return true;
  });
  note("across a block end", STRADDLE_LENGTH, checker.cases());
}

// One line of ordinary characters without an LF, so that the input falls at
// the 197th to 200th character of a piece.
TEST(ReadPieceExhaustive, EveryInputAcrossAPieceEnd) {
  std::vector<std::string> fillers;
  for (size_t start = 196; start <= 199; ++start) fillers.emplace_back(start, 'a');
  Checker checker;
  every_input(STRADDLE_LENGTH, [&](const std::string& bytes) {
    for (const std::string& filler : fillers)
      for (TextKind kind : {TextKind::disk, TextKind::stream})
        for (const Schedule* schedule : schedules(kind))
          if (!checker.check({filler, bytes, kind, schedule})) return false;
    return true;
  });
  note("across a piece end", STRADDLE_LENGTH, checker.cases());
}

}  // namespace
