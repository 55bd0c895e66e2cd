// The run lock of a folder on POSIX.
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

namespace lumvex {
namespace {

// The descriptor number the variable names, or -1 when it names none.
int DescriptorNumber(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  int fd = -1;
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, fd);
  if (ec != std::errc() || ptr != end || fd < 0) return -1;
  return fd;
}

bool LockWithoutWaiting(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

std::string LockFilePath(const char* folder) {
  return std::string(folder) + "/" + kFolderLockFile;
}

// The lock file, made on first use. It must be a plain file of this user that nobody else can
// open: anyone who could open it could hold the lock and keep the owner's runs from starting.
// A folder that cannot take a new file (read-only) still locks through one made earlier.
int OpenLockFile(const char* folder) {
  const std::string path = LockFilePath(folder);
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(path.c_str(), kFlags | O_CREAT, kLockFileMode);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), kFlags);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  // One made by hand, or copied in with wider modes: ours, so it is made private again.
  if ((st.st_mode & 077) != 0 && st.st_nlink == 1) ::fchmod(fd, kLockFileMode);
  return fd;
}

// The chain's own lock: the folder's lock file, and the lock can be had on the descriptor
// because it is the very open file the holder locked.
bool IsChainLock(const char* folder, int fd) {
  struct stat held {};
  struct stat here {};
  if (::fstat(fd, &held) != 0) return false;
  // Whatever it is, nothing this process starts gets it unless handed on on purpose.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (!S_ISREG(held.st_mode) || ::lstat(LockFilePath(folder).c_str(), &here) != 0) return false;
  if (held.st_dev != here.st_dev || held.st_ino != here.st_ino) return false;
  return LockWithoutWaiting(fd);
}

}  // namespace

RunLockState TakeFolderLock(const char* folder, const char* inheritedFd, int& lockFd) {
  const int inherited = DescriptorNumber(inheritedFd);
  if (inherited >= 0 && IsChainLock(folder, inherited)) {
    lockFd = inherited;
    return RunLockState::kHeld;
  }
  const int fd = OpenLockFile(folder);
  if (fd < 0) return RunLockState::kUnavailable;
  if (LockWithoutWaiting(fd)) {
    lockFd = fd;
    return RunLockState::kHeld;
  }
  const int err = errno;
  ::close(fd);
  return err == EWOULDBLOCK ? RunLockState::kHeldElsewhere : RunLockState::kUnavailable;
}

}  // namespace lumvex
