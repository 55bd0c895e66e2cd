// The run lock on POSIX, and appends to the run history.
#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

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

// The chain's own lock: the same folder, and the lock can be had on the descriptor because it
// is the very open file the holder locked.
bool IsChainLock(const std::string& folder, int fd) {
  struct stat held {};
  struct stat here {};
  if (::fstat(fd, &held) != 0 || ::stat(folder.c_str(), &here) != 0) return false;
  if (!S_ISDIR(held.st_mode) || held.st_dev != here.st_dev || held.st_ino != here.st_ino) {
    return false;
  }
  return LockWithoutWaiting(fd);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

RunLockState TakeFolderRunLock(const std::string& folder, const char* inheritedFd, int& lockFd) {
  const int inherited = DescriptorNumber(inheritedFd);
  if (inherited >= 0 && IsChainLock(folder, inherited)) {
    // Nothing this process starts may hold the lock on.
    ::fcntl(inherited, F_SETFD, FD_CLOEXEC);
    lockFd = inherited;
    return RunLockState::kHeld;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return RunLockState::kUnavailable;
  if (LockWithoutWaiting(fd)) {
    lockFd = fd;
    return RunLockState::kHeld;
  }
  const int err = errno;
  ::close(fd);
  return err == EWOULDBLOCK ? RunLockState::kHeldElsewhere : RunLockState::kUnavailable;
}

void AppendHistoryLine(const std::string& folder, std::string_view line, bool mayRotate) {
  const std::string path = folder + "/" + kHistoryFile;
  if (mayRotate) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size >= kHistoryRotateBytes) {
      ::rename(path.c_str(), (folder + "/" + kOldHistoryFile).c_str());
    }
  } else if (!Exists(path) && !Exists(folder + "/lumvex.d1")) {
    return;
  }
  // Non-blocking, so a FIFO in its place cannot hold the start; only a regular file is
  // written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string text(line);
    text.push_back('\n');
    // One write as a rule, so that lines of two processes do not interleave; the rest of a
    // short write still goes, so a line is never left without its end.
    std::string_view left = text;
    while (!left.empty()) {
      const ssize_t n = ::write(fd, left.data(), left.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      left.remove_prefix(static_cast<size_t>(n));
    }
  }
  ::close(fd);
}

}  // namespace lumvex
