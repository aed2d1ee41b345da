// SPDX-License-Identifier: MIT
// The POSIX layer, through open_text: what opens, as which kind, and what does not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "temp_dir.h"
#include "text_reader.h"

bool text_kind_of(mode_t mode, TextKind* kind);

namespace {

// Which files open, and which are read by the disk file's 0x1A rule.
TEST(TextKindOf, EachKindOfFile) {
  const struct {
    const char* name;
    mode_t mode;
    bool opens;
    TextKind kind;
  } cases[] = {
      {"regular file", S_IFREG, true, TextKind::disk},
      {"block device", S_IFBLK, true, TextKind::disk},
      {"character device", S_IFCHR, true, TextKind::stream},
      {"FIFO", S_IFIFO, true, TextKind::stream},
      {"socket", S_IFSOCK, true, TextKind::stream},
      {"directory", S_IFDIR, false, TextKind::stream},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to the other kind first, so that an unchanged one shows.
    TextKind kind = c.kind == TextKind::disk ? TextKind::stream : TextKind::disk;
    EXPECT_EQ(text_kind_of(c.mode | 0644, &kind), c.opens);
    if (c.opens) {
      EXPECT_EQ(kind, c.kind);
    }
  }
}

class OpenTextPosix : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.create());
    dir_.write("q.qtx", "a\r\n\r\n");
  }
  static void write_file(const std::string& name, const std::string& bytes) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  // The first piece of the named file, or "(none)" when it does not open.
  static std::string first_piece(const char* name) {
    TextReader* r = open_text(name);
    if (r == nullptr) return "(none)";
    char buffer[PIECE_BUFFER_SIZE];
    const char* piece = read_piece(r, buffer, sizeof buffer);
    std::string result = piece ? std::string(piece, static_cast<size_t>(piece_length(r))) : "";
    EXPECT_EQ(close_text(r), 0);
    return result;
  }
  TempDir dir_;
};

// The rules every platform shares are in open_text_test.cc.

TEST_F(OpenTextPosix, RelativeNamesKeepDotDot) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_EQ(first_piece("sub/../q.qtx"), "a\n");
}

// The kernel opens a name relative to the working directory however deep that
// lies, so the file must not be lost because its full path would not fit.
TEST_F(OpenTextPosix, OpensRelativeNamesBelowAVeryDeepWorkingDirectory) {
  const std::string step(200, 'd');
  size_t depth = dir_.path().size();
  while (depth <= PATH_MAX) {
    ASSERT_EQ(mkdir(step.c_str(), 0755), 0);
    ASSERT_EQ(chdir(step.c_str()), 0);
    depth += step.size() + 1;
  }
  write_file("q.qtx", "deep\n");
  EXPECT_EQ(first_piece("q.qtx"), "deep\n");
}

TEST_F(OpenTextPosix, RefusedWhileAWriterHoldsTheFileLocked) {
  int writer = open("q.qtx", O_WRONLY);
  ASSERT_EQ(flock(writer, LOCK_EX), 0);
  EXPECT_EQ(first_piece("q.qtx"), "(none)");
  close(writer);
  EXPECT_EQ(first_piece("q.qtx"), "a\n");
}

TEST_F(OpenTextPosix, OpensADeviceAndKeepsOthersReading) {
  EXPECT_EQ(first_piece("/dev/null"), "");
  int reader = open("q.qtx", O_RDONLY);
  ASSERT_EQ(flock(reader, LOCK_SH), 0);
  EXPECT_EQ(first_piece("q.qtx"), "a\n");
  close(reader);
}

// Runs open_text in a child with every file handle taken and the soft limit
// at `soft`; yields whether it opened.
bool opens_with_no_free_handle(rlim_t soft, rlim_t hard) {
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit limit = {soft, hard};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    while (open("/dev/null", O_RDONLY) >= 0) {
    }
    TextReader* r = open_text("q.qtx");
    _exit(r != nullptr ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3);
  return WEXITSTATUS(status) == 0;
}

TEST_F(OpenTextPosix, RaisesTheHandleLimitOnceWhenNoHandleIsFree) {
  EXPECT_TRUE(opens_with_no_free_handle(32, 1024));
  EXPECT_FALSE(opens_with_no_free_handle(32, 32));
}

// A parent of the working directory that the user may not search: the name
// as given still opens, although its full path does not.
TEST_F(OpenTextPosix, OpensBelowAParentThatCannotBeSearched) {
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("a/b", 0755), 0);
  write_file("a/b/q", "q\n");
  const std::string full_path = dir_.path() + "/a/b/q";
  pid_t pid = fork();
  if (pid == 0) {
    // Root searches anything: be somebody else (nobody) for the test.
    if (chdir("a/b") != 0 || chmod("..", 0600) != 0) _exit(3);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    int fd = open(full_path.c_str(), O_RDONLY);
    if (fd >= 0 || errno != EACCES) _exit(4);  // the fault would not show
    _exit(first_piece("q") == "q\n" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_EQ(chmod("a", 0755), 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 3) << "cannot set the test up";
  EXPECT_NE(WEXITSTATUS(status), 4) << "the full path opens: no fault to show";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the name as given did not open";
}

// On a 32-bit system too. Made with the 64-bit calls, whatever this file is
// built with; sparse, so that it costs no disk.
TEST_F(OpenTextPosix, OpensAFileOf2GiBOrMore) {
  int fd = open("big.qtx", O_WRONLY | O_CREAT | O_TRUNC | O_LARGEFILE, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "a\n", 2), 2);
  ASSERT_EQ(ftruncate64(fd, off64_t{1} << 32), 0);
  close(fd);
  EXPECT_EQ(first_piece("big.qtx"), "a\n");
}

}  // namespace
