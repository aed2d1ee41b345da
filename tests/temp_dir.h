// SPDX-License-Identifier: MIT
// A fresh directory that is the working directory while a test runs.
#ifndef SAYTALLY_TESTS_TEMP_DIR_H_
#define SAYTALLY_TESTS_TEMP_DIR_H_

#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#endif

class TempDir {
 public:
  TempDir() = default;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (path_.empty()) return;
#ifdef _WIN32
    SetCurrentDirectoryA(previous_.c_str());
    remove_tree(path_);
#else
    if (chdir(previous_.c_str()) != 0) return;
    // A test may have taken the search right away from a directory in it.
    [[maybe_unused]] int status =
        std::system(("chmod -R u+rwx '" + path_ + "'; rm -rf '" + path_ + "'").c_str());
#endif
  }

  bool create() {
#ifdef _WIN32
    char temp[MAX_PATH];
    char here[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0 || GetCurrentDirectoryA(MAX_PATH, here) == 0)
      return false;
    static int serial = 0;
    std::string path = std::string(temp) + "saytally-" + std::to_string(GetCurrentProcessId()) +
                       "-" + std::to_string(++serial);
    if (!CreateDirectoryA(path.c_str(), nullptr) || !SetCurrentDirectoryA(path.c_str()))
      return false;
    // The short form of the temporary directory is not what the system reports back.
    char full[MAX_PATH];
    if (GetCurrentDirectoryA(MAX_PATH, full) == 0) return false;
#else
    char here[4096];
    char full[] = "/tmp/saytally-test-XXXXXX";
    if (getcwd(here, sizeof here) == nullptr || mkdtemp(full) == nullptr || chdir(full) != 0)
      return false;
#endif
    previous_ = here;
    path_ = full;
    return true;
  }

  const std::string& path() const {
    return path_;
  }

  // Writes `bytes` to `name`, relative to the directory.
  void write(const std::string& name, const std::string& bytes) const {
#ifdef _WIN32
    HANDLE file = CreateFileW(long_name(path_ + "\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    if (file == INVALID_HANDLE_VALUE) return;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
#else
    int fd = open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] ssize_t put = ::write(fd, bytes.data(), bytes.size());
    close(fd);
#endif
  }

 private:
#ifdef _WIN32
  // The ANSI calls stop short of MAX_PATH; the wide ones with this prefix do not.
  static std::wstring long_name(const std::string& path) {
    std::wstring wide = L"\\\\?\\";
    for (char c : path) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return wide;
  }

  static void remove_tree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        const std::string inner = dir + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          remove_tree(inner);
        else
          DeleteFileW(long_name(inner).c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(dir.c_str());
  }
#endif

  std::string previous_;
  std::string path_;
};

#endif  // SAYTALLY_TESTS_TEMP_DIR_H_
