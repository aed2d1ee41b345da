// SPDX-License-Identifier: MIT
// Checks that stay on in every build of the fuzz targets: a failed one aborts,
// which libFuzzer reports as a finding with the input that caused it.
#ifndef SAYTALLY_FUZZ_CHECK_H_
#define SAYTALLY_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

#endif  // SAYTALLY_FUZZ_CHECK_H_
