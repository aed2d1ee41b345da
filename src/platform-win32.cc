// SPDX-License-Identifier: MIT
// The platform services on Windows (Win32, built with MinGW-w64).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "output.h"
#include "platform.h"

// What a console control event means for the run; false for one we leave
// alone. Not static, so that the tests can check it: Wine delivers only Ctrl-C.
bool console_event_interruption(DWORD event, Interruption* what);

// Catches the console's events from now on, before the run is ready for
// them: one that comes first waits for platform_catch_interrupts. The Windows
// entry calls it before anything else of its own.
void win32_catch_console_events();

// The calls that follow a file's open, in platform_open_read; the tests put
// failing ones in their place.
struct OpenedFileCalls {
  DWORD(WINAPI* get_file_type)(HANDLE file);
  BOOL(WINAPI* set_file_pointer)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD from);
};
extern OpenedFileCalls opened_file_calls;

bool console_event_interruption(DWORD event, Interruption* what) {
  switch (event) {
    case CTRL_C_EVENT:
      *what = Interruption::ctrl_c;
      return true;
    case CTRL_BREAK_EVENT:
      *what = Interruption::quit_key;
      return true;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      *what = Interruption::ended;
      return true;
    default:
      return false;
  }
}

namespace {

HANDLE handle_of(void* context) {
  return static_cast<HANDLE>(context);
}

// A Windows error as the negative int that a ByteSource yields. The system's
// own codes lie below 2^31, but GetLastError hands on whatever was set (an
// HRESULT, say), and a call may fail without setting any: those become
// INT_MIN, so that a failure is never 0 or positive.
int error_code(DWORD error) {
  return error == 0 || error > static_cast<DWORD>(INT_MAX) ? INT_MIN : -static_cast<int>(error);
}

// Where an interruption has got to. The console's events come on threads of
// their own (under Wine one at a time, each after the last has returned).
enum Stage {
  RUNNING,        // no event yet
  MESSAGE_MADE,   // an event came: the message is being looked up
  MESSAGE_WAITS,  // its write has begun: a further event ends the run
  RUN_ENDED,      // the run ended first: events change nothing
};
std::atomic<int> interruption_stage{RUNNING};

// What platform_catch_interrupts was given; the handler is null until then.
std::atomic<void (*)(Interruption)> interrupt_handler{nullptr};
UINT interrupted_status;

// Waits, a millisecond at a time, until `done` or `milliseconds` have passed.
template <typename Done>
void wait_until(Done done, DWORD milliseconds) {
  const ULONGLONG start = GetTickCount64();
  while (!done() && GetTickCount64() - start < milliseconds) Sleep(1);
}

// Ctrl-C cuts a console read short before the handler has begun on its own
// thread: give it the time to begin, so that the run does not go on and write
// its report first. Where Ctrl-C is ignored, the read just yields nothing.
void wait_for_the_handler() {
  wait_until([] { return interruption_stage.load() != RUNNING; }, 1000);
}

bool cut_short_on_console(HANDLE handle) {
  DWORD mode = 0;
  return GetLastError() == ERROR_OPERATION_ABORTED && GetConsoleMode(handle, &mode);
}

int read_handle(void* context, unsigned char* buffer, int size) {
  HANDLE handle = handle_of(context);
  DWORD got = 0;
  SetLastError(NO_ERROR);
  const BOOL read = ReadFile(handle, buffer, static_cast<DWORD>(size), &got, nullptr);
  if (got == 0 && cut_short_on_console(handle)) {
    wait_for_the_handler();
    return 0;
  }
  if (read) return static_cast<int>(got);
  const DWORD error = GetLastError();
  // A pipe whose writer has gone reports that instead of a plain end.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  // Part of a message on a message-mode pipe: the rest comes with the next read.
  if (error == ERROR_MORE_DATA) return static_cast<int>(got);
  return error_code(error);
}

int close_handle(void* context) {
  return CloseHandle(handle_of(context)) ? 0 : error_code(GetLastError());
}

ByteSource handle_source(HANDLE handle) {
  return ByteSource{handle, read_handle, close_handle};
}

// Names are UTF-8 in the portable code and UTF-16 to Windows; a name that is
// not UTF-8, or does not fit in `size` units with its terminator, fails.
bool widen(const char* name, size_t length, wchar_t* out, int size) {
  if (length > 0x7FFFFFFF) return false;
  const int used = length == 0 ? 0
                               : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name,
                                                     static_cast<int>(length), out, size - 1);
  if (used == 0 && length != 0) return false;
  out[used] = L'\0';
  return true;
}

// The UTF-8 of the `length` units at `wide`, zero-terminated in `out`.
bool narrow(const wchar_t* wide, int length, char* out, size_t size) {
  if (size == 0) return false;
  const int used = length == 0 ? 0
                               : WideCharToMultiByte(CP_UTF8, 0, wide, length, out,
                                                     static_cast<int>(size - 1), nullptr, nullptr);
  if (used == 0 && length != 0) return false;
  out[used] = '\0';
  return true;
}

HANDLE open_shared_read(const wchar_t* path) {
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  // Sharing with readers only: while we hold the file nobody may open it for
  // writing, and we cannot open it while somebody holds it for writing.
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, &not_inherited, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void write_file(HANDLE handle, const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!WriteFile(handle, data, chunk, &put, nullptr) || put == 0) return;
    data += put;
    size -= put;
  }
}

void write_wide(HANDLE handle, const wchar_t* text, DWORD length) {
  while (length > 0) {
    DWORD put = 0;
    if (!WriteConsoleW(handle, text, length, &put, nullptr) || put == 0) return;
    text += put;
    length -= put;
  }
}

// The bytes of a UTF-8 sequence that starts with `lead`; 1 for any other byte.
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  return lead >= 0xC2 ? 2 : 1;
}

// The end of the last whole UTF-8 sequence in data[0, size).
size_t whole_sequences(const char* data, size_t size) {
  size_t lead = size;
  while (lead > 0 && size - lead < 3 && (static_cast<unsigned char>(data[lead - 1]) & 0xC0) == 0x80)
    --lead;
  if (lead == 0) return size;
  --lead;
  return lead + sequence_length(static_cast<unsigned char>(data[lead])) > size ? lead : size;
}

// A console is given UTF-16, so that the text reads right in any console
// code page. A sequence cut between two writes waits for the rest.
struct ConsoleCarry {
  char bytes[4];
  size_t count;
};

void write_console(HANDLE handle, ConsoleCarry* carry, const char* data, size_t size) {
  constexpr size_t CHUNK = 1024;
  char chunk[CHUNK + sizeof carry->bytes];
  wchar_t wide[CHUNK + sizeof carry->bytes];
  while (size > 0) {
    size_t used = carry->count;
    std::memcpy(chunk, carry->bytes, used);
    const size_t take = size < CHUNK ? size : CHUNK;
    std::memcpy(chunk + used, data, take);
    used += take;
    data += take;
    size -= take;
    const size_t whole = whole_sequences(chunk, used);
    carry->count = used - whole;
    std::memcpy(carry->bytes, chunk + whole, carry->count);
    const int length = whole == 0
                           ? 0
                           : MultiByteToWideChar(CP_UTF8, 0, chunk, static_cast<int>(whole), wide,
                                                 static_cast<int>(sizeof wide / sizeof wide[0]));
    write_wide(handle, wide, static_cast<DWORD>(length));
  }
}

void write_all(DWORD which, ConsoleCarry* carry, const char* data, size_t size) {
  HANDLE handle = GetStdHandle(which);
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode))
    write_console(handle, carry, data, size);
  else
    write_file(handle, data, size);
}

// The run's own writes, all from its main thread. Once an event has come
// the run writes nothing more: a write that finds it parks for good, while the
// interruption's threads end the process. The message is written by a thread
// of its own (message_thread), which waits a little for a write of the run
// that is under way, so that the two do not mix, but never for one that
// waits on a full output.
ConsoleCarry stdout_carry;
ConsoleCarry stderr_carry;
std::atomic<bool> run_writing{false};
std::atomic<DWORD> message_thread{0};
// How long a write that is under way is given to go through before it is
// taken as one that waits: a write that the output takes is over in far less.
enum { WRITE_GRACE_MS = 200 };

[[noreturn]] void park() {
  for (;;) Sleep(INFINITE);
}

void run_write(DWORD which, const char* data, size_t size) {
  if (GetCurrentThreadId() == message_thread.load()) {
    ConsoleCarry own = {};
    write_all(which, &own, data, size);
    return;
  }
  // Announced before the stage is looked at, while the handler sets the stage
  // before the message's thread looks at this: one of the two sees the other.
  run_writing.store(true);
  if (interruption_stage.load() != RUNNING) {
    run_writing.store(false);
    park();
  }
  write_all(which, which == STD_OUTPUT_HANDLE ? &stdout_carry : &stderr_carry, data, size);
  run_writing.store(false);
}

void end_of_run() {
  // At exit: a handler that comes now must not write a message for a run
  // that has ended, and a run that an event has stopped ends as it says.
  int running = RUNNING;
  if (!interruption_stage.compare_exchange_strong(running, RUN_ENDED)) park();
}

[[noreturn]] void end_process() {
  // An event that came before platform_catch_interrupts waits for its status.
  while (interrupt_handler.load() == nullptr) Sleep(1);
  // Ends every thread at once and runs nothing more of ours or the runtime's.
  TerminateProcess(GetCurrentProcess(), interrupted_status);
  ExitProcess(interrupted_status);
}

DWORD WINAPI end_at_deadline(void*) {
  Sleep(INTERRUPTION_SECONDS * 1000);
  end_process();
}

Interruption first_event;

DWORD WINAPI write_message(void*) {
  message_thread.store(GetCurrentThreadId());
  // An event that came as the program started waits for the run's handler.
  while (interrupt_handler.load() == nullptr) Sleep(1);
  wait_until([] { return !run_writing.load(); }, WRITE_GRACE_MS);
  interrupt_handler.load()(first_event);
  // The handler ends with platform_end_interrupted.
  end_process();
}

BOOL WINAPI on_console_event(DWORD event) {
  Interruption what;
  if (!console_event_interruption(event, &what)) return FALSE;
  int running = RUNNING;
  if (interruption_stage.compare_exchange_strong(running, MESSAGE_MADE)) {
    first_event = what;
    // The deadline holds whatever the message meets: a slow lookup, a full
    // standard error.
    if (HANDLE deadline = CreateThread(nullptr, 0, end_at_deadline, nullptr, 0, nullptr))
      CloseHandle(deadline);
    // The message is written apart, so that this handler returns and a
    // further event can come: Wine runs a console's handlers one at a time.
    if (HANDLE message = CreateThread(nullptr, 0, write_message, nullptr, 0, nullptr))
      CloseHandle(message);
    else
      write_message(nullptr);
  } else if (running == MESSAGE_WAITS) {
    // A message that is going through ends the process itself meanwhile.
    Sleep(WRITE_GRACE_MS);
    end_process();
  }
  // Ctrl-C and Ctrl-Break are ours now. After the other events the system
  // ends the process, with a status of its own, as soon as a handler returns.
  if (what != Interruption::ended) return TRUE;
  park();
}

bool console_events_caught;

}  // namespace

void win32_catch_console_events() {
  if (console_events_caught) return;
  console_events_caught = true;
  // A Ctrl-C that was ignored when we started (a process started in a new
  // group) stays ignored: Windows keeps that flag in front of the handlers.
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::atexit(end_of_run);
}

namespace {

// The longest name the system takes in its own form, without the terminator.
enum { LONG_PATH_UNITS = 32767 };

bool is_missing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

// The calls on a file after its open, in a record that the tests may fill
// with calls that fail.
OpenedFileCalls opened_file_calls = {GetFileType, SetFilePointerEx};

// A name that starts with \\?\ is the system's own form: opened exactly as
// given, without folding "..", "." or a trailing dot or blank, up to the
// system's limit of 32,767 units. Any other name is folded to its full path,
// as the system folds it, and the full path must fit in MAX_PATH with its
// terminator: the limit of programs that take no long names.
bool platform_open_read(const char* name, size_t length, ByteSource* source, TextKind* kind,
                        int* error) {
  *error = 0;
  static constexpr char LONG_FORM[] = "\\\\?\\";
  const bool exact = length >= 4 && std::memcmp(name, LONG_FORM, 4) == 0;
  wchar_t given[LONG_PATH_UNITS + 1];
  if (!widen(name, length, given, LONG_PATH_UNITS + 1)) return false;
  wchar_t full_path[MAX_PATH];
  if (!exact) {
    const DWORD used = GetFullPathNameW(given, MAX_PATH, full_path, nullptr);
    if (used == 0 || used >= MAX_PATH) return false;
  }

  // A failing medium (an empty drive, a bad disk) is an open or read that
  // fails, not a dialog box for the user.
  const UINT mode = SetErrorMode(0);
  SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

  // A directory does not open: that needs FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE handle = open_shared_read(exact ? given : full_path);
  if (handle == INVALID_HANDLE_VALUE) return false;

  // FILE_TYPE_UNKNOWN is also the answer for a handle of no known type.
  SetLastError(NO_ERROR);
  const DWORD type = opened_file_calls.get_file_type(handle) & ~FILE_TYPE_REMOTE;
  bool ok = type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
  const bool disk = type == FILE_TYPE_DISK;
  if (ok && disk) {
    LARGE_INTEGER start = {};
    ok = opened_file_calls.set_file_pointer(handle, start, nullptr, FILE_BEGIN) != 0;
  }
  if (!ok) {
    *error = error_code(GetLastError());
    CloseHandle(handle);
    return false;
  }
  *source = handle_source(handle);
  *kind = disk ? TextKind::disk : TextKind::stream;
  return true;
}

const char* platform_error_text(int code) {
  static char text[512];
  static const char UNKNOWN[] = "Windows error ";
  // error_code makes every code that fits no int INT_MIN: its number is lost.
  if (code >= 0 || code == INT_MIN) return "unknown Windows error";
  const DWORD error = static_cast<DWORD>(-code);
  // In UTF-8, as every text of ours: the system's own may hold any letter.
  wchar_t wide[sizeof text / 3];
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, wide, sizeof wide / sizeof wide[0], nullptr);
  // The system's texts end in a line end of their own.
  while (length > 0 &&
         (wide[length - 1] == L'\n' || wide[length - 1] == L'\r' || wide[length - 1] == L' '))
    --length;
  if (length == 0 || !narrow(wide, static_cast<int>(length), text, sizeof text)) {
    std::memcpy(text, UNKNOWN, sizeof UNKNOWN - 1);
    const size_t digits = format_decimal(error, text + sizeof UNKNOWN - 1);
    text[sizeof UNKNOWN - 1 + digits] = '\0';
  }
  return text;
}

bool platform_stdout_is_char_device() {
  return (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) & ~FILE_TYPE_REMOTE) == FILE_TYPE_CHAR;
}

// The bytes go to a file or pipe as they are, as in binary mode: the program
// writes its CR LF itself.
void platform_write_stdout(const char* data, size_t size) {
  run_write(STD_OUTPUT_HANDLE, data, size);
}

void platform_write_stderr(const char* data, size_t size) {
  run_write(STD_ERROR_HANDLE, data, size);
}

void platform_catch_interrupts(void (*on_interrupt)(Interruption what), int status) {
  interrupted_status = static_cast<UINT>(status);
  interrupt_handler.store(on_interrupt);
  win32_catch_console_events();
}

void platform_end_interrupted(const char* message, size_t size) {
  interruption_stage.store(MESSAGE_WAITS);
  // One write (on a console, one for every 1,024 bytes): a pipe that has room
  // for the message gets it whole, one that has none and is not read gets
  // none of it.
  ConsoleCarry own = {};
  write_all(STD_ERROR_HANDLE, &own, message, size);
  end_process();
}

bool platform_program_dir(char* out, size_t out_size) {
  wchar_t path[FULL_PATH_CAPACITY];
  DWORD length = GetModuleFileNameW(nullptr, path, FULL_PATH_CAPACITY);
  if (length == 0 || length >= FULL_PATH_CAPACITY) return false;
  while (length > 0 && path[length - 1] != L'\\' && path[length - 1] != L'/') --length;
  return length > 0 && narrow(path, static_cast<int>(length), out, out_size);
}

OpenOutcome platform_open_no_wait(const char* path, ByteSource* source) {
  wchar_t wide[FULL_PATH_CAPACITY];
  if (!widen(path, std::strlen(path), wide, FULL_PATH_CAPACITY)) return OpenOutcome::failed;
  SECURITY_ATTRIBUTES not_inherited = {sizeof not_inherited, nullptr, FALSE};
  HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &not_inherited, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return is_missing(GetLastError()) ? OpenOutcome::missing : OpenOutcome::failed;
  *source = handle_source(handle);
  return OpenOutcome::opened;
}
