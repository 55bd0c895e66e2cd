// One run at a time in a folder: lxcmd holds a lock on its start folder for the whole chain and
// hands it to the lines that start lumvex, never to any other program.
#include "lxcmd/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/history_file.h"

namespace lxcmd {
namespace {

using lumvex::kHistoryFile;
constexpr const char* kFirstDataFile = "lumvex.d1";

}  // namespace

RunLock TakeRunLock() {
  RunLock lock;
  switch (lumvex::TakeFolderLock(".", std::getenv(kRunLockVariable), lock.fd)) {
    case lumvex::FolderLock::kHeld:
      lock.state = RunLockState::kHeld;
      break;
    case lumvex::FolderLock::kHeldElsewhere:
      lock.state = RunLockState::kRefused;
      break;
    case lumvex::FolderLock::kUnavailable:
      lock.state = RunLockState::kUnavailable;
      break;
  }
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
