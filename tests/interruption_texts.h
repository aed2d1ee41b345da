// SPDX-License-Identifier: MIT
// The texts that an interrupted run writes to standard error, before its
// CR LF, as the tests of every kind expect them. They are written here, not
// taken from share/saytally, so that a changed message file fails the tests.
// Shell scripts read them with interruption_text.sh: each stays on one line,
// a raw string, whose bytes are the text with no escapes to undo.
#ifndef SAYTALLY_TESTS_INTERRUPTION_TEXTS_H_
#define SAYTALLY_TESTS_INTERRUPTION_TEXTS_H_

// clang-format off
// Both platforms.
inline constexpr char CTRL_C_TEXT[] = R"text(saytally was stopped by Ctrl+C.)text";
inline constexpr char ENDED_TEXT[] = R"text(saytally was ended by another process.)text";
// POSIX: SIGQUIT.
inline constexpr char QUIT_KEY_TEXT[] = R"text(saytally was stopped by the quit key (Ctrl+\).)text";
// Windows.
inline constexpr char CTRL_BREAK_TEXT[] = R"text(saytally was stopped by Ctrl+Break.)text";
// The program's own, where the lookup fails; the last is followed by (1),
// (2) or (3) and CR LF, then what was read of the message.
inline constexpr char NO_MESSAGE_FILE_TEXT[] = R"text(Message file not found.)text";
inline constexpr char NO_SUCH_MESSAGE_TEXT[] = R"text(Message not found in message file.)text";
inline constexpr char LOOKUP_ERROR_TEXT[] = R"text(Internal library error in function: _GetErrMsg)text";
// clang-format on

#endif  // SAYTALLY_TESTS_INTERRUPTION_TEXTS_H_
