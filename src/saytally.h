// SPDX-License-Identifier: MIT
// The run, given the first argument, or null when there is none: on POSIX its
// bytes as given, whatever they are; on Windows its UTF-8. Each platform's
// entry calls it with what its command line holds.
#ifndef SAYTALLY_SAYTALLY_H_
#define SAYTALLY_SAYTALLY_H_

// Called once per process by the entry, before anything else of the run; its
// first step sets up the catching of interruptions. Writes the usage text
// (yielding 1) when `name` is null; else opens the file, counts it and writes
// the report, yielding the exit status: 0, also when the file cannot be
// opened (a count of 0), or 2, after the report and the error line on
// standard error, when reading failed part-way, a call on the file just after
// its open failed or there was no memory to read with. An interruption ends
// the process from within, with status 99. `name_is_exact` is false for a
// name that the platform could not carry to UTF-8 unchanged (only on
// Windows): the report names it as near as UTF-8 can, and no file is opened,
// since the nearest name may be another file's.
int saytally_main(const char* name, bool name_is_exact);

#endif  // SAYTALLY_SAYTALLY_H_
