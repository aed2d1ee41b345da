// SPDX-License-Identifier: MIT
// The run, given the first argument in UTF-8, or null when there is none.
// Each platform's entry calls it with what its command line holds.
#ifndef SAYTALLY_SAYTALLY_H_
#define SAYTALLY_SAYTALLY_H_

// Writes the usage text (yielding 1) when `name` is null; else opens the file,
// counts it and writes the report, yielding the exit status: 0, or 2 when
// reading failed part-way or there was no memory to read with. An
// interruption ends the process from within, with status 99. `name_is_exact`
// is false for a name that the platform could not carry to UTF-8 unchanged:
// the report names it as near as UTF-8 can, and no file is opened, since the
// nearest name may be another file's.
int saytally_main(const char* name, bool name_is_exact);

#endif  // SAYTALLY_SAYTALLY_H_
