// SPDX-License-Identifier: MIT
// open_text over the real platform layer: the rules every platform shares,
// with the rows that only one platform has under its #ifdef.
#include <gtest/gtest.h>

#include <string>

#include "pieces_of.h"
#include "temp_dir.h"
#include "text_reader.h"

#ifdef _WIN32
enum { NAME_LIMIT = MAX_PATH };
#else
#include <limits.h>
enum { NAME_LIMIT = PATH_MAX };
#endif

namespace {

TEST(OpenText, NamesAreTrimmedAndChecked) {
  TempDir dir;
  ASSERT_TRUE(dir.create());
  dir.write("q.qtx", "a\r\n\r\n");
#ifdef _WIN32
  const std::string absolute = dir.path() + "\\q.qtx";
#else
  const std::string absolute = dir.path() + "/q.qtx";
#endif
  struct {
    std::string name;
    const char* pieces;
  } cases[] = {
      {"q.qtx", "a\n|\n|"},
      {" \t\v\f\r\nq.qtx \t\r\n", "a\n|\n|"},
      {absolute, "a\n|\n|"},
      {"./q.qtx", "a\n|\n|"},
      {"", "(none)"},
      {" \t ", "(none)"},
      {",q.qtx", "(none)"},
      {"  ,q.qtx", "(none)"},
      {"missing.qtx", "(none)"},
      {".", "(none)"},  // a directory
      {std::string(NAME_LIMIT, 'x'), "(none)"},
#ifdef _WIN32
      // Windows folds ".." away before it opens anything, so we do as well.
      {"missing\\..\\q.qtx", "a\n|\n|"},
#else
      {"/" + std::string(NAME_LIMIT, 'x'), "(none)"},
      {"./missing/../q.qtx", "(none)"},  // ".." is not folded away
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name '" + c.name + "'");
    EXPECT_EQ(pieces_of(c.name.c_str()), c.pieces);
  }
}

}  // namespace
