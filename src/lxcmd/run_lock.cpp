// One run at a time in a folder: lxcmd holds a lock on its start folder for the whole chain and
// hands it to the lines that start lumvex, never to any other program.
#include "lxcmd/run_lock.h"

#include <cstdlib>

#include "platform/history_file.h"
#include "platform/local_clock.h"
#include "store/run_history.h"

namespace lxcmd {

RunLock TakeRunLock() {
  RunLock lock;
  lock.state = lumvex::TakeFolderLock(".", std::getenv(kRunLockVariable), lock.fd);
  return lock;
}

void RecordRefusedStart() {
  lumvex::AppendHistoryLine(
      ".", lumvex::HistoryLine(lumvex::ReadLocalClock(), lumvex::kStartRefusedEvent), false);
}

}  // namespace lxcmd
