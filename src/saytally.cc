// SPDX-License-Identifier: MIT
// saytally: counts the quotes of a quote file, that is its empty lines.
#include "saytally.h"

#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "output.h"
#include "platform.h"
#include "quote_count.h"
#include "text_reader.h"

namespace {

enum { STATUS_OK = 0, STATUS_USAGE = 1, STATUS_READ_ERROR = 2, STATUS_INTERRUPTED = 99 };

// Static so that an interruption simply leaves what it holds unsent.
OutStream out;

// The message file's numbers for the ways a run can be stopped.
int message_number(Interruption what) {
  switch (what) {
    case Interruption::ctrl_c:
      return 108;
    case Interruption::quit_key:
      return 107;
    case Interruption::ended:
      break;
  }
  return 109;
}

void on_interrupt(Interruption what) {
  char text[MESSAGE_CAPACITY];
  const MessageLookup lookup = find_message(message_number(what), text, sizeof text);
  char message[MESSAGE_CAPACITY + 64];
  const size_t size = format_interruption(lookup, text, message, sizeof message);
  platform_end_interrupted(message, size);
}

// Room for the line with any name of a usual length, on the stack: the line
// matters most when memory has run out.
enum { ERROR_LINE_CAPACITY = 1024 };

// In one write, so that an interruption's message never lands inside it: the
// line is whole or absent. Only a line too long for the stack and for the heap
// goes out in parts, rather than not at all.
void write_error_line(const char* name, int error) {
  const char* parts[] = {"saytally: ", name, ": ", text_error_text(error), "\r\n"};
  size_t size = 0;
  for (const char* part : parts) size += std::strlen(part);
  char on_stack[ERROR_LINE_CAPACITY];
  char* line = size <= sizeof on_stack ? on_stack : static_cast<char*>(std::malloc(size));
  if (line == nullptr) {
    for (const char* part : parts) platform_write_stderr(part, std::strlen(part));
    return;
  }
  size_t used = 0;
  for (const char* part : parts) {
    const size_t length = std::strlen(part);
    std::memcpy(line + used, part, length);
    used += length;
  }
  platform_write_stderr(line, size);
  if (line != on_stack) std::free(line);
}

}  // namespace

int saytally_main(const char* name, bool name_is_exact) {
  platform_catch_interrupts(on_interrupt, STATUS_INTERRUPTED);
  out_init(&out, platform_write_stdout, platform_stdout_is_char_device());

  if (name == nullptr) {
    out_put(&out, "\r\nsyntax: saytally.exe <quote.qtx>\r\n");
    out_end_write(&out);
    out_flush(&out);
    return STATUS_USAGE;
  }

  // A file that does not open is a count of 0; a file that opened but left no
  // memory for its reader fails the run as a failed read does.
  QuoteCount count = {0, 0};
  TextReader* reader = name_is_exact ? open_text(name, &count.error) : nullptr;
  if (reader != nullptr) {
    count = count_quotes(reader);
    // The file was opened for reading only, and its reading is over: a failed
    // close loses nothing, so the count stands and the status stays as it is.
    (void)close_text(reader);
  }

  out_put(&out, "\r\n");
  out_put(&out, name);
  out_put(&out, " has ");
  out_put_decimal(&out, count.quotes);
  out_put(&out, " quotes.\r\n");
  out_end_write(&out);
  out_flush(&out);

  if (count.error != 0) {
    write_error_line(name, count.error);
    return STATUS_READ_ERROR;
  }
  return STATUS_OK;
}

#ifndef _WIN32
// Windows has its entry in main-win32.cc.
int main(int argc, char** argv) {
  return saytally_main(argc >= 2 ? argv[1] : nullptr, true);
}
#endif
