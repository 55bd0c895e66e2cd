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

// What the lock is taken on: the folder itself, or its lock file when the folder can be
// written but not read, so that such a folder still has one run at a time.
int OpenLockTarget(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  const int file = ::open(LockFilePath(folder).c_str(),
                          O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (file < 0) return -1;
  struct stat st {};
  if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(file);
    errno = EACCES;
    return -1;
  }
  return file;
}

// The chain's own lock: the folder or its lock file, and the lock can be had on the descriptor
// because it is the very open file the holder locked.
bool IsChainLock(const char* folder, int fd) {
  struct stat held {};
  struct stat here {};
  if (::fstat(fd, &held) != 0) return false;
  int found = -1;
  if (S_ISDIR(held.st_mode)) {
    found = ::stat(folder, &here);
  } else if (S_ISREG(held.st_mode)) {
    found = ::lstat(LockFilePath(folder).c_str(), &here);
  } else {
    return false;
  }
  // Whatever it is, nothing this process starts gets it unless handed on on purpose.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (found != 0 || held.st_dev != here.st_dev || held.st_ino != here.st_ino) return false;
  return LockWithoutWaiting(fd);
}

}  // namespace

RunLockState TakeFolderLock(const char* folder, const char* inheritedFd, int& lockFd) {
  const int inherited = DescriptorNumber(inheritedFd);
  if (inherited >= 0 && IsChainLock(folder, inherited)) {
    lockFd = inherited;
    return RunLockState::kHeld;
  }
  const int fd = OpenLockTarget(folder);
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
