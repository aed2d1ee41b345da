// SPDX-License-Identifier: MIT
// read_piece over an in-memory source, so that only the reader is measured:
// bytes per second, and nanoseconds per piece.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "corpus.h"
#include "quote_count.h"
#include "text_reader.h"

namespace {

const size_t CORPUS_SIZE = 2500000;

struct Memory {
  const std::string* bytes;
  size_t at;
};

// Hands out the bytes in whatever sizes the reader asks for, as a file would.
int memory_read(void* context, unsigned char* buffer, int size) {
  Memory& m = *static_cast<Memory*>(context);
  size_t n = m.bytes->size() - m.at;
  if (n > static_cast<size_t>(size)) n = static_cast<size_t>(size);
  std::memcpy(buffer, m.bytes->data() + m.at, n);
  m.at += n;
  return static_cast<int>(n);
}

int memory_close(void*) {
  return 0;
}

// The kinds of corpus: lines of 1 to 120 characters; short ones of 20 to 60,
// as in real quotes; long ones of 200 to 5000, 1 to 4 a quote, each many
// pieces; every line empty, a piece a line; random bytes but 0x1A, lines of
// every length.
enum Kind { MIXED, SHORT, LONG, EMPTY, RANDOM, KINDS };

std::string make_corpus(bool crlf, int kind) {
  std::string text;
  QuoteMaker maker{1};
  if (kind == EMPTY) {
    for (size_t i = 0; i < CORPUS_SIZE / 2; ++i) text += crlf ? "\r\n" : "\n";
    return text;
  }
  if (kind == RANDOM) {
    // Its CRs are bytes like any other: the same text either way.
    while (text.size() < CORPUS_SIZE) {
      const char c = static_cast<char>(next_random(&maker));
      if (c != 0x1A) text += c;
    }
    return text;
  }
  if (kind == SHORT) {
    maker.shortest = 20;
    maker.longest = 60;
  } else if (kind == LONG) {
    maker.shortest = 200;
    maker.longest = 5000;
    maker.most_lines = 4;
  }
  char quote[MAX_QUOTE_SIZE];
  while (text.size() < CORPUS_SIZE) text.append(quote, make_quote(&maker, quote));
  if (!crlf) {
    std::string lf;
    for (char c : text)
      if (c != '\r') lf += c;
    text = lf;
  }
  return text;
}

const std::string& corpus(bool crlf, int kind) {
  static const std::string texts[2][KINDS] = {
      {make_corpus(false, MIXED), make_corpus(false, SHORT), make_corpus(false, LONG),
       make_corpus(false, EMPTY), make_corpus(false, RANDOM)},
      {make_corpus(true, MIXED), make_corpus(true, SHORT), make_corpus(true, LONG),
       make_corpus(true, EMPTY), make_corpus(true, RANDOM)}};
  return texts[crlf][kind];
}

void report(benchmark::State& state, size_t bytes, int64_t pieces) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  // Shown as time per piece, e.g. "30n" is 30 ns.
  state.counters["per_piece"] = benchmark::Counter(
      static_cast<double>(pieces),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Args: CR LF line ends (1) or LF alone (0); mixed (0), short (1) or long (2)
// lines, every line empty (3), or random bytes (4, with CR LF only).
void BM_ReadPiece(benchmark::State& state) {
  const std::string& bytes = corpus(state.range(0) != 0, static_cast<int>(state.range(1)));
  int64_t pieces = 0;
  for (auto _ : state) {
    Memory m{&bytes, 0};
    TextReader* r = open_text_source(ByteSource{&m, memory_read, memory_close}, TextKind::disk);
    char buffer[PIECE_BUFFER_SIZE];
    pieces = 0;
    while (read_piece(r, buffer, PIECE_BUFFER_SIZE) != nullptr) ++pieces;
    close_text(r);
    benchmark::DoNotOptimize(buffer);
  }
  report(state, bytes.size(), pieces);
}
BENCHMARK(BM_ReadPiece)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 2})
    ->Args({0, 2})
    ->Args({1, 3})
    ->Args({0, 3})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond);

// The command's whole loop: read_piece and the count. Arg: mixed (0), short
// (1) or long (2) lines.
void BM_CountQuotes(benchmark::State& state) {
  const std::string& bytes = corpus(true, static_cast<int>(state.range(0)));
  int64_t quotes = 0;
  for (auto _ : state) {
    Memory m{&bytes, 0};
    TextReader* r = open_text_source(ByteSource{&m, memory_read, memory_close}, TextKind::disk);
    quotes = count_quotes(r).quotes;
    close_text(r);
    benchmark::DoNotOptimize(quotes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
  state.counters["quotes"] = static_cast<double>(quotes);
}
BENCHMARK(BM_CountQuotes)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
