// Whole-file reads and crash-safe replacement of files on POSIX.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"

namespace lumvex {
namespace {

std::string BaseOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t CurrentUmask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// A name this program alone makes: the dot, the file's name and a suffix of its own.
constexpr const char* kTemporarySuffix = ".lumvex-new";
// The record of a save of several files whose renames are still to do, and its first and last
// line: without its last line it was cut off while being written. Every path in it holds a
// "/", so no path line reads as the last line.
constexpr const char* kPendingSaveRecord = ".lumvex-pending-save";
constexpr const char* kPendingSaveHeader = "lumvex pending renames\n";
constexpr const char* kPendingSaveEnd = "end\n";

std::string TemporaryFor(const std::string& path) {
  return FolderOf(path) + "/." + BaseOf(path) + kTemporarySuffix;
}

// The file a path names once symbolic links are followed (a link whose target is missing
// gives that target), so a save replaces it and the links stay.
std::string LinkTarget(std::string path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::optional<std::string> next = LinkDestination(path);
    if (!next) break;
    path = std::move(*next);
  }
  return path;
}

bool SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool ok = ::fsync(dir) == 0;
  ::close(dir);
  return ok;
}

void SyncFoldersOf(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const std::string& path : paths) {
    std::string folder = FolderOf(path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(std::move(folder));
    }
  }
  for (const std::string& folder : folders) SyncFolder(folder);
}

// Removes a file a failed step made, keeping the failure's errno for the reason a fatal report
// gives.
void Discard(const std::string& path) {
  const int failure = errno;
  ::unlink(path.c_str());
  errno = failure;
}

// Writes `bytes` whole to `temp` and syncs them, with the permissions of `target` (the usual
// ones for a new file). A failure removes the temporary again.
FileError WriteTemporary(const std::string& temp, const std::string& target,
                         std::string_view bytes) {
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
  if (fd < 0) return FileErrorFromErrno(errno);
  FileError err = FileError::kOk;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    err = FileErrorFromErrno(errno);
  }
  if (::close(fd) != 0 && err == FileError::kOk) err = FileErrorFromErrno(errno);
  if (err != FileError::kOk) Discard(temp);
  return err;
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

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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
  const std::string temp = TemporaryFor(path);
  FileError err = WriteTemporary(temp, path, bytes);
  if (err == FileError::kOk && ::rename(temp.c_str(), path.c_str()) != 0) {
    err = FileErrorFromErrno(errno);
    Discard(temp);
  }
  if (err != FileError::kOk) return err;
  SyncFolder(FolderOf(path));  // make the rename itself durable
  return FileError::kOk;
}

FileError ReplaceFilesTogether(const std::string& folder, const std::vector<FileReplacement>& files,
                               size_t& failedFile) {
  failedFile = 0;
  std::vector<std::string> targets;
  std::vector<std::string> temps;
  for (const FileReplacement& file : files) {
    targets.push_back(LinkTarget(folder + "/" + file.name));
    // The record of pending renames holds one path a line.
    if (targets.back().find('\n') != std::string::npos) return FileError::kPathFileAccessError;
  }
  auto removeTemporaries = [&] {
    for (const std::string& temp : temps) Discard(temp);
  };
  for (size_t i = 0; i < files.size(); ++i) {
    temps.push_back(TemporaryFor(targets[i]));
    if (const FileError err = WriteTemporary(temps[i], targets[i], files[i].bytes);
        err != FileError::kOk) {
      failedFile = i;
      removeTemporaries();
      return err;
    }
  }

  // Every temporary is whole on the disk now. The record names the renames still to do, so
  // that a kill between two of them is completed by the next start instead of leaving a mix.
  const std::string record = folder + "/" + kPendingSaveRecord;
  if (files.size() > 1) {
    std::string text = kPendingSaveHeader;
    for (const std::string& target : targets) text += target + "\n";
    text += kPendingSaveEnd;
    FileError err = WriteTemporary(record, record, text);
    if (err == FileError::kOk && !SyncFolder(folder)) err = FileErrorFromErrno(errno);
    if (err != FileError::kOk) {
      Discard(record);
      removeTemporaries();
      return err;
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temps[i].c_str(), targets[i].c_str()) == 0) continue;
    const FileError err = FileErrorFromErrno(errno);
    failedFile = i;
    if (i == 0) {
      Discard(record);
      removeTemporaries();
    }
    // Past the first rename the record stays: the next start holding the run lock completes
    // the save, the only way back to a pair that belongs together.
    return err;
  }
  SyncFoldersOf(targets);
  if (files.size() > 1) {
    ::unlink(record.c_str());
    SyncFolder(folder);
  }
  return FileError::kOk;
}

bool CutOffSaveFound(const std::string& folder) {
  struct stat st {};
  return ::lstat((folder + "/" + kPendingSaveRecord).c_str(), &st) == 0;
}

void CompleteCutOffSave(const std::string& folder) {
  const std::string record = folder + "/" + kPendingSaveRecord;
  std::string text;
  if (ReadWholeFile(record, text) != FileError::kOk) return;
  // A record cut off while it was written came before every rename: the files are still the
  // old ones, and the clean-up of leftovers removes the temporaries.
  if (text.starts_with(kPendingSaveHeader) && text.ends_with(std::string("\n") + kPendingSaveEnd)) {
    std::vector<std::string> targets;
    std::string_view rest =
        std::string_view(text).substr(std::string_view(kPendingSaveHeader).size());
    rest.remove_suffix(std::string_view(kPendingSaveEnd).size());
    while (!rest.empty()) {
      const size_t line = rest.find('\n');
      targets.emplace_back(rest.substr(0, line));
      rest.remove_prefix(line == std::string_view::npos ? rest.size() : line + 1);
    }
    // A temporary that is gone was renamed before the save was cut off.
    for (const std::string& target : targets) {
      const std::string temp = TemporaryFor(target);
      if (Exists(temp)) ::rename(temp.c_str(), target.c_str());
    }
    SyncFoldersOf(targets);
  }
  ::unlink(record.c_str());
  SyncFolder(folder);
}

void RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names) {
  // Each file has one temporary of a fixed name, so the clean-up looks up those few names and
  // never reads the folder, however many files it holds; and it cannot take a user's file
  // for one of ours.
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const std::string target = LinkTarget(path);
    for (const std::string& temp : {TemporaryFor(path), TemporaryFor(target)}) {
      if (Exists(temp)) ::unlink(temp.c_str());
    }
  }
}

}  // namespace lumvex
