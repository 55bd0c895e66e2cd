// The file steps on POSIX: bounded reads that never wait on a FIFO, temporaries written and
// synced with safe permissions, renames, and the folder syncs that make them durable.
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_lookup.h"
#include "platform/file_steps.h"
#include "platform/files.h"

namespace lumvex {
namespace {

mode_t CurrentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

uid_t OwnerOf(const std::string& folder) {
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 ? st.st_uid : ::geteuid();
}

bool Trusted(uid_t owner, uid_t folderOwner) {
  return owner == folderOwner || owner == ::geteuid() || owner == 0;
}

// Reads an open regular file, at most kMaxFolderFileBytes: a larger one is refused unread
// (EFBIG), so a huge or growing file costs neither time nor memory.
FileError ReadOpenFile(int fd, const struct stat& st, std::string& bytes) {
  if (st.st_size > static_cast<off_t>(kMaxFolderFileBytes)) {
    errno = EFBIG;
    return FileError::kPathFileAccessError;
  }
  // Sized by the file, with one byte to spare to see its end; a file that grows meanwhile is
  // read on, up to one byte past the bound.
  size_t used = 0;
  bytes.resize(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1);
  for (;;) {
    if (used == bytes.size()) bytes.resize(std::min(bytes.size() * 2, kMaxFolderFileBytes + 1));
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes.clear();
      return FileErrorFromErrno(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
    if (used > kMaxFolderFileBytes) {
      bytes.clear();
      errno = EFBIG;
      return FileError::kPathFileAccessError;
    }
  }
  bytes.resize(used);
  return FileError::kOk;
}

class PosixFileSteps final : public FileSteps {
 public:
  FileError ReadBounded(const std::string& path, std::string& bytes, int& error) override {
    errno = 0;
    const FileError result = ReadWholeFile(path, bytes);
    error = result == FileError::kOk ? 0 : errno;
    return result;
  }

  bool ReadOwnFile(const std::string& path, const std::string& folder,
                   std::string& bytes) override {
    bytes.clear();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                     Trusted(st.st_uid, OwnerOf(folder)) &&
                     ReadOpenFile(fd, st, bytes) == FileError::kOk;
    ::close(fd);
    return own;
  }

  int Look(const std::string& path, FileFacts& facts) override {
    facts = {};
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    facts.kind = S_ISREG(st.st_mode)    ? FileKind::kRegular
                 : S_ISDIR(st.st_mode)  ? FileKind::kFolder
                 : S_ISLNK(st.st_mode)  ? FileKind::kLink
                 : S_ISFIFO(st.st_mode) ? FileKind::kFifo
                                        : FileKind::kOther;
    facts.size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    facts.links = st.st_nlink;
    facts.owner = st.st_uid;
    return 0;
  }

  bool OwnerTrusted(UserId owner, const std::string& folder) override {
    return Trusted(owner, OwnerOf(folder));
  }

  int WriteTemporary(const std::string& temp, const std::string& target,
                     std::string_view bytes) override {
    struct stat old {};
    // Never writable by its group or by others, whatever the umask or the old file allowed: a
    // run folder's files are trusted only so.
    const mode_t mode =
        (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                                   : (0666 & ~CurrentUmask())) &
        ~static_cast<mode_t>(S_IWGRP | S_IWOTH);
    // A file of our own making: whatever is in the temporary's place (a link, another name of
    // someone's file, a FIFO) goes first and is never written through.
    if (Exists(temp)) ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = 0;
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(temp.c_str());
    return error;
  }

  int RenameOver(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  }

  NoReplace RenameNoReplace(const std::string& from, const std::string& to, int& error) override {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return NoReplace::kDone;
    }
    error = errno;
    if (error == EEXIST) return NoReplace::kTaken;
    if (error != EINVAL) return NoReplace::kFailed;
      // A file system that cannot rename without replacing: a look at the name, then the rename.
#else
    // A second name fails where one stands already, and the first name then goes; what cannot
    // have a second name (a folder) is renamed after a look at the name.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return NoReplace::kDone;
    }
    if (errno == EEXIST) {
      error = errno;
      return NoReplace::kTaken;
    }
#endif
    if (Exists(to)) {
      error = EEXIST;
      return NoReplace::kTaken;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return NoReplace::kDone;
    error = errno;
    return NoReplace::kFailed;
  }

  int Remove(const std::string& path) override {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
  }

  int SyncFolder(const std::string& folder) override {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    const int error = ::fsync(dir) == 0 ? 0 : errno;
    ::close(dir);
    return error;
  }

  std::string LinkTarget(const std::string& start) override {
    std::string path = start;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
      std::optional<std::string> next = LinkDestination(path);
      if (!next) break;
      path = std::move(*next);
    }
    return path;
  }

  FileError Meaning(int error) override {
    return FileErrorFromErrno(error);
  }
  int AppendNoWait(const std::string& path, std::string_view bytes) override {
    // Non-blocking and without following a link, so that nothing put there since the caller
    // looked can hold the start; checked again on the open file, since the name may change.
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (!S_ISREG(st.st_mode) || st.st_nlink != 1) {
      error = EINVAL;
    } else if (!WriteAll(fd, bytes)) {
      // The rest of a short write still goes, so that a line is never left without its end.
      error = errno;
    }
    ::close(fd);
    return error;
  }

  std::optional<Distrust> CheckRunFolder(const std::string& folder,
                                         const std::vector<std::string>& names) override {
    return lumvex::CheckRunFolder(folder, names);
  }

  int FolderWriteError(const std::string& folder) override {
    return lumvex::FolderWriteError(folder);
  }

  std::string AbsoluteName(const std::string& folder) override {
    int error = 0;
    return AbsolutePath(folder, error).value_or(folder);
  }

  std::string Words(int error) override {
    return std::strerror(error);
  }
};

}  // namespace

FileSteps& SystemFileSteps() {
  static PosixFileSteps steps;
  return steps;
}

bool WriteAll(int fd, std::string_view bytes, const volatile std::sig_atomic_t* stop) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (stop != nullptr && *stop != 0) return false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> LinkDestination(const std::string& path) {
  // readlink on anything but a link fails with EINVAL: no lstat is needed first.
  std::string to(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
  if (n <= 0 || static_cast<size_t>(n) >= to.size()) return std::nullopt;
  to.resize(static_cast<size_t>(n));
  return to.front() == '/' ? to : FolderOf(path) + "/" + to;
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
  const FileError err = ReadOpenFile(fd, st, bytes);
  const int failure = errno;
  ::close(fd);
  errno = failure;
  return err;
}

}  // namespace lumvex
