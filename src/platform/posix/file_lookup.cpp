// Looking files up by name through stat, access, unlink, realpath, readdir and getcwd.
#include "platform/file_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace lumvex {
namespace {

// Follows links, so the tests built on it judge what a link points to, and a dangling link counts
// as absent.
bool StatOf(const std::string& path, struct stat& info) {
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool PathExists(const std::string& path) {
  struct stat info {};
  return StatOf(path, info);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return StatOf(path, info) && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return StatOf(path, info) && S_ISDIR(info.st_mode);
}

// The regular-file test comes first because a folder with search permission would pass X_OK too.
bool IsRunnableFile(const std::string& path) {
  return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

int RemoveFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> AbsolutePath(const std::string& path, int& error) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free and not delete.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(path.c_str(), nullptr), &::free);
  if (!real) {
    error = errno;
    return std::nullopt;
  }
  return std::string(real.get());
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as one with no entries.
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::optional<std::string> CurrentFolder(int& error) {
  // Most folders' names are short: a small buffer first, a larger one only when it is short.
  std::string buffer(256, '\0');
  // ERANGE means the buffer is too short, so it doubles (256, 512, 1024) until the path fits; any
  // other error ends the search.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      error = errno;
      return std::nullopt;
    }
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

namespace {

RegularFileFacts FactsOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace

int EnterFolder(const std::string& folder, bool& missing) {
  missing = false;
  if (::chdir(folder.c_str()) == 0) return 0;
  const int error = errno;
  // Only these two errors say that no such folder is there; others, such as EACCES, leave it
  // false.
  missing = error == ENOENT || error == ENOTDIR;
  return error;
}

// Making or renaming entries needs write and search permission together; AT_EACCESS tests the
// effective user, as the real operations will.
int FolderWriteError(const std::string& folder) {
  // Root may write a folder of mode 0555, nobody a read-only file system.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::optional<RegularFileFacts> RegularFileAt(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a link is refused even when it leads to a regular file.
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FactsOf(info);
}

std::optional<RegularFileFacts> ReadRegularFileTail(
    const std::string& path, const std::function<std::uint64_t(const RegularFileFacts&)>& from,
    std::uint64_t most, std::string& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  const RegularFileFacts facts = FactsOf(info);
  std::uint64_t start = from(facts);
  // The first test keeps the unsigned subtraction from wrapping when start lies past the end. With
  // size 1000, start 200 and most 300, start moves to 700, keeping the newest bytes.
  if (facts.size > start && facts.size - start > most) start = facts.size - most;
  if (start < facts.size) {
    bytes.resize(static_cast<size_t>(facts.size - start));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n =
          ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(start + got));
      // If the file shrank meanwhile or a read fails, the bytes already read are kept, and the
      // returned facts still give the earlier size.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return facts;
}

}  // namespace lumvex
