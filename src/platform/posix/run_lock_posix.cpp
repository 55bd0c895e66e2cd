// The run lock of a folder on POSIX.
#include "platform/posix/run_lock_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/run_lock.h"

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

// The lock file, made on first use. It must be a plain file of this user that nobody else can
// open: anyone who could open it could hold the lock and keep the owner's runs from starting.
// A folder that cannot take a new file (read-only) still locks through one made earlier.
int OpenLockFile(const std::string& path) {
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
bool IsChainLock(const std::string& lockFile, int fd) {
  struct stat held {};
  struct stat here {};
  if (::fstat(fd, &held) != 0) return false;
  // Whatever it is, nothing this process starts gets it unless handed on on purpose.
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (!S_ISREG(held.st_mode) || ::lstat(lockFile.c_str(), &here) != 0) return false;
  if (held.st_dev != here.st_dev || held.st_ino != here.st_ino) return false;
  return LockWithoutWaiting(fd);
}

// Recognises the chain's lock through the descriptor the variable names: one of this same
// lock file on which the lock can be had, because it shares the holder's open file. Otherwise
// takes the lock on the file itself. A lock file that is no plain file of this user is no lock.
// The descriptor that holds it is close-on-exec and stays open for the life of the process; a
// handed-down descriptor that is not the lock is made close-on-exec too, so it reaches no child.
class PosixRunLock final : public RunLockSteps {
 public:
  TakenRunLock Take(const std::string& lockFile, const std::string&) override {
    const int inherited = DescriptorNumber(std::getenv(kRunLockFdVariable));
    if (inherited >= 0 && IsChainLock(lockFile, inherited)) {
      return {RunLockState::kHeld, inherited};
    }
    const int fd = OpenLockFile(lockFile);
    if (fd < 0) return {};
    if (LockWithoutWaiting(fd)) return {RunLockState::kHeld, fd};
    const int err = errno;
    ::close(fd);
    return {err == EWOULDBLOCK ? RunLockState::kHeldElsewhere : RunLockState::kUnavailable, -1};
  }
};

}  // namespace

RunLockSteps& SystemRunLock() {
  static PosixRunLock lock;
  return lock;
}

bool StartedInsideRunChain() {
  return std::getenv(kRunLockFdVariable) != nullptr;
}

}  // namespace lumvex
