// One run at a time in a folder: lxcmd holds a lock on its start folder for the whole chain and
// hands it to the programs its batch lines start, never to an item's command.
#include "lxcmd/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace lxcmd {
namespace {

constexpr const char* kHistoryFile = "lumvex.log";
constexpr const char* kFirstDataFile = "lumvex.d1";

std::optional<int> DescriptorNumber(const char* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  long value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + (*c - '0');
    if (value > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(value);
}

bool TryLock(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void KeepFromChildren(int fd) {
  int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// The lock this chain already holds, handed down by the lxcmd that started this one.
std::optional<int> InheritedLock(const struct stat& folder) {
  std::optional<int> fd = DescriptorNumber(std::getenv(kRunLockVariable));
  if (!fd) return std::nullopt;
  struct stat held {};
  if (fstat(*fd, &held) != 0 || !S_ISDIR(held.st_mode)) return std::nullopt;
  // Whatever it is, nothing this process starts gets it unless handed on on purpose.
  KeepFromChildren(*fd);
  if (held.st_dev != folder.st_dev || held.st_ino != folder.st_ino) return std::nullopt;
  // It succeeds when the descriptor shares the holder's open file description.
  if (!TryLock(*fd)) return std::nullopt;
  return fd;
}

}  // namespace

RunLock TakeRunLock() {
  RunLock lock;
  struct stat folder {};
  if (stat(".", &folder) != 0) return lock;
  if (std::optional<int> inherited = InheritedLock(folder)) {
    lock.state = RunLockState::kHeld;
    lock.fd = *inherited;
    return lock;
  }
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return lock;  // no read permission: go on without the lock
  if (TryLock(fd)) {
    lock.state = RunLockState::kHeld;
    lock.fd = fd;
    return lock;
  }
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) lock.state = RunLockState::kRefused;
  return lock;
}

void RecordRefusedStart() {
  struct stat info {};
  if (lstat(kFirstDataFile, &info) != 0) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return;
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) == 0) return;
  const std::string line =
      std::string(stamp) + " start refused: a run is already going on in this folder\n";
  int fd = open(kHistoryFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // One write, so the line lands whole next to another process's appends.
  ssize_t ignored = write(fd, line.data(), line.size());
  (void)ignored;
  close(fd);
}

}  // namespace lxcmd
