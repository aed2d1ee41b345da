// SPDX-License-Identifier: MIT
// A fresh directory that is the working directory while a test runs. Names
// are UTF-8 on every platform, relative to the directory; '/' separates
// folders on Windows too.
#ifndef SAYTALLY_TESTS_TEMP_DIR_H_
#define SAYTALLY_TESTS_TEMP_DIR_H_

#include <string>
#include <vector>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    SetCurrentDirectoryW(previous_.c_str());
    remove_tree(LONG_PREFIX + wide_path_);
#else
    if (chdir(previous_.c_str()) != 0) return;
    // A test may have taken the search right away from a directory in it.
    [[maybe_unused]] int status =
        std::system(("chmod -R u+rwx '" + path_ + "'; rm -rf '" + path_ + "'").c_str());
#endif
  }

  bool create() {
#ifdef _WIN32
    wchar_t temp[MAX_PATH + 1];
    wchar_t here[MAX_PATH];
    if (!fits(GetTempPathW(MAX_PATH + 1, temp), MAX_PATH + 1) ||
        !fits(GetCurrentDirectoryW(MAX_PATH, here), MAX_PATH))
      return false;
    // Process numbers come back soon (under Wine within seconds), and a
    // directory that a run could not remove may hold a name: take the next.
    static int serial = 0;
    std::wstring path;
    for (int tries = 0;; ++tries) {
      path = std::wstring(temp) + L"saytally-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++serial);
      if (CreateDirectoryW(path.c_str(), nullptr)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS || tries == 1000) return false;
    }
    if (!SetCurrentDirectoryW(path.c_str())) return false;
    // The short form of the temporary directory is not what the system reports back.
    wchar_t full[MAX_PATH];
    if (!fits(GetCurrentDirectoryW(MAX_PATH, full), MAX_PATH)) return false;
    std::string full_utf8;
    if (!to_utf8(full, &full_utf8)) return false;
    wide_path_ = full;
#else
    char here[4096];
    char full[] = "/tmp/saytally-test-XXXXXX";
    if (getcwd(here, sizeof here) == nullptr || mkdtemp(full) == nullptr || chdir(full) != 0)
      return false;
    const std::string full_utf8 = full;
#endif
    previous_ = here;
    path_ = full_utf8;
    return true;
  }

  // UTF-8.
  const std::string& path() const {
    return path_;
  }

  // Writes `bytes` to `name`, in full or not at all.
  bool write(const std::string& name, const std::string& bytes) const {
#ifdef _WIN32
    std::wstring file_name;
    if (!long_name(name, &file_name)) return false;
    HANDLE file =
        CreateFileW(file_name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool written =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
        put == bytes.size();
    return CloseHandle(file) && written;
#else
    int fd = open((path_ + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      done += static_cast<size_t>(put);
    }
    return close(fd) == 0 && done == bytes.size();
#endif
  }

  // Makes the folder `name` and any missing one on its way there; true when
  // it is a folder at the end.
  bool make_dir(const std::string& name) const {
#ifdef _WIN32
    std::wstring folder;
    for (const std::string& part : leading_parts(name)) {
      if (!long_name(part, &folder)) return false;
      if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    }
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
    std::string folder;
    for (const std::string& part : leading_parts(name)) {
      folder = path_ + "/" + part;
      if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat status;
    return !folder.empty() && stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
  }

 private:
  // "a/b/c" gives "a", "a/b" and "a/b/c"; empty parts are left out.
  static std::vector<std::string> leading_parts(const std::string& name) {
    auto separator = [](char c) {
#ifdef _WIN32
      return c == '/' || c == '\\';
#else
      return c == '/';
#endif
    };
    std::vector<std::string> parts;
    for (size_t at = 1; at <= name.size(); ++at)
      if ((at == name.size() || separator(name[at])) && !separator(name[at - 1]))
        parts.push_back(name.substr(0, at));
    return parts;
  }

#ifdef _WIN32
  // The ANSI calls stop short of MAX_PATH; the wide ones with this prefix do not.
  static constexpr const wchar_t* LONG_PREFIX = L"\\\\?\\";

  // A call that fills a buffer of `size` yields 0 on failure and more when
  // the buffer is too small.
  static bool fits(DWORD length, DWORD size) {
    return length != 0 && length < size;
  }

  static bool to_utf16(const std::string& utf8, std::wstring* utf16) {
    utf16->clear();
    if (utf8.empty()) return true;
    const int size = static_cast<int>(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return false;
    utf16->resize(static_cast<size_t>(length));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, utf16->data(),
                               length) == length;
  }

  static bool to_utf8(const std::wstring& utf16, std::string* utf8) {
    utf8->clear();
    if (utf16.empty()) return true;
    const int size = static_cast<int>(utf16.size());
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size,
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return false;
    utf8->resize(static_cast<size_t>(length));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, utf8->data(),
                               length, nullptr, nullptr) == length;
  }

  // The full name of `name` in the directory; false when it is no UTF-8.
  bool long_name(const std::string& name, std::wstring* full) const {
    std::wstring relative;
    if (!to_utf16(name, &relative)) return false;
    // The prefix turns off the system's own turning of '/' into '\'.
    for (wchar_t& c : relative)
      if (c == L'/') c = L'\\';
    *full = LONG_PREFIX + wide_path_ + L"\\" + relative;
    return true;
  }

  static void remove_tree(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring inner = dir + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          remove_tree(inner);
        else
          DeleteFileW(inner.c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(dir.c_str());
  }

  std::wstring previous_;
  std::wstring wide_path_;
#else
  std::string previous_;
#endif
  std::string path_;
};

#endif  // SAYTALLY_TESTS_TEMP_DIR_H_
