// SPDX-License-Identifier: MIT
// Names of any script open their own file and come back in the report as they
// were typed, byte for byte in UTF-8. Beside most of them lies a decoy that a
// system converting names through a narrower character set would open
// instead; each file holds its own count, so a wrong file shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process.h"
#include "temp_dir.h"

namespace {

const std::string BINARY = binary_under_test(SAYTALLY_BINARY);

std::string quotes(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "q\r\n\r\n";
  return text;
}

std::string report(const std::string& name, int count) {
  return "\r\n" + name + " has " + std::to_string(count) + " quotes.\r\n";
}

struct NameCase {
  const char* label;
  std::string name;   // as typed, UTF-8
  int count;          // its file's quotes; -1: there is no such file
  std::string decoy;  // a file it must not be taken for, or empty
};

TEST(Names, EveryNameOpensItsOwnFile) {
  const NameCase cases[] = {
      {"Cyrillic", "\u0436.qtx", 2, ""},
      {"CJK", "\u65E5\u672C\u8A9E.qtx", 3, ""},
      {"outside the Basic Multilingual Plane", "\U0001F600.qtx", 4, ""},
      {"combining accent, beside the precomposed letter", "cafe\u0301.qtx", 5, "caf\u00E9.qtx"},
      {"precomposed letter, beside the combining accent", "caf\u00E9.qtx", 6, "cafe\u0301.qtx"},
      {"macron, beside its best fit", "\u0101.qtx", 7, "a.qtx"},
      {"stroke, beside its best fit", "\u0142.qtx", 8, "l.qtx"},
      {"double acute, beside its best fit", "\u0151.qtx", 9, "o.qtx"},
      {"fullwidth solidus is a character of the name", "..\uFF0Fx", 10, "../x"},
      {"missing, with a name of another script", "\u043D\u0435\u0442.qtx", -1, ""},
      {"letters of three scripts and a blank", "\u03B1\u0436\u05D0 \u4E2D.qtx", 11, ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_TRUE(dir.create());
    // The fullwidth solidus case looks one folder up for its decoy.
    ASSERT_EQ(mkdir((dir.path() + "/work").c_str(), 0755), 0);
    if (c.count >= 0) dir.write("work/" + c.name, quotes(c.count));
    if (!c.decoy.empty()) dir.write("work/" + c.decoy, quotes(1));
    Options options;
    options.working_dir = dir.path() + "/work";
    const Result r = run_process(BINARY, {c.name}, options);
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.out, report(c.name, c.count < 0 ? 0 : c.count));
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
  }
}

// The kernel resolves ".." after the link, as it does for every program; the
// Windows build folds it in the text instead.
TEST(Names, DotDotAfterALinkIsTheKernels) {
  if (BINARY.ends_with(".exe")) GTEST_SKIP() << "not on Windows: symbolic links";
  TempDir dir;
  ASSERT_TRUE(dir.create());
  ASSERT_EQ(mkdir((dir.path() + "/target").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir.path() + "/target/deeper").c_str(), 0755), 0);
  ASSERT_EQ(symlink("target/deeper", (dir.path() + "/link").c_str()), 0);
  dir.write("target/x", quotes(2));
  dir.write("x", quotes(1));
  Options options;
  options.working_dir = dir.path();
  const Result r = run_process(BINARY, {"link/../x"}, options);
  EXPECT_EQ(r.out, report("link/../x", 2));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
