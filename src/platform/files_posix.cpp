// Whole-file reads and crash-safe replacement of files on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace lumvex {
namespace {

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

mode_t CurrentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

FileError FileErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return FileError::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kPermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kDiskFull;
    case EISDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return FileError::kPathFileAccessError;
    default:
      return FileError::kDeviceIoError;
  }
}

void RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names) {
  // ".NAME." and the six characters mkostemp puts in; other names are not ours.
  std::vector<std::string> prefixes;
  prefixes.reserve(names.size());
  for (const std::string& name : names) prefixes.push_back("." + name + ".");
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view entryName = entry->d_name;
    for (const std::string& prefix : prefixes) {
      if (entryName.size() == prefix.size() + 6 && entryName.starts_with(prefix)) {
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
        break;
      }
    }
  }
  ::closedir(dir);
}

FileError ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  // Non-blocking, so that a FIFO in a data file's place cannot hold the start up; only a
  // regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return FileErrorFromErrno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const FileError err = FileErrorFromErrno(errno);
    ::close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;  // the reason a fatal report gives
    return FileError::kPathFileAccessError;
  }
  // Straight into the text, sized by the file with room to spare to see its end (a file that
  // grows meanwhile is read on).
  size_t used = 0;
  bytes.resize(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1);
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      const FileError err = FileErrorFromErrno(errno);
      ::close(fd);
      bytes.clear();
      return err;
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  ::close(fd);
  return FileError::kOk;
}

FileError ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string folder = FolderOf(path);
  std::string temp = folder + "/." + BaseOf(path) + ".XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return FileErrorFromErrno(errno);
  temp.assign(name.data());

  // Keep the permissions of the file being replaced; a new file gets the usual ones.
  struct stat old {};
  const mode_t mode = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)
                          ? (old.st_mode & 07777)
                          : (0666 & ~CurrentUmask());
  FileError err = FileError::kOk;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    err = FileErrorFromErrno(errno);
  }
  if (::close(fd) != 0 && err == FileError::kOk) err = FileErrorFromErrno(errno);
  if (err == FileError::kOk && ::rename(temp.c_str(), path.c_str()) != 0)
    err = FileErrorFromErrno(errno);
  if (err != FileError::kOk) {
    // Our own temporary file: nobody else may remove it for us.
    ::unlink(temp.c_str());
    return err;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return FileError::kOk;
}

}  // namespace lumvex
