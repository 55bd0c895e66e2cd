// One run at a time in a folder: lxcmd holds a lock on its start folder for the whole chain and
// hands it to the lines that start lumvex, never to any other program.
#include "lxcmd/run_lock.h"

#include <string>

#include "platform/file_steps.h"
#include "platform/local_clock.h"
#include "store/hand_off_file.h"
#include "store/history_file.h"
#include "store/run_folder.h"
#include "store/run_history.h"

namespace lxcmd {

lumvex::TakenRunLock TakeRunLock() {
  return lumvex::SystemRunLock().Take(std::string("./") + lumvex::kRunLockFile,
                                      std::string("./") + lumvex::kHandOffFile);
}

void RecordRefusedStart() {
  lumvex::AppendHistoryLine(
      lumvex::SystemFileSteps(), ".",
      lumvex::HistoryLine(lumvex::ReadLocalClock(), lumvex::kStartRefusedEvent), false);
}

}  // namespace lxcmd
