// A Windows platform on a test's folder, whose files, lock and history are the program's own
// entry has them: the shared run folder over the Windows file steps and chain lock.
#pragma once

#include <string>

#include "platform/file_steps.h"
#include "platform/run_lock.h"
#include "platform/windows/windows_platform.h"
#include "store/hand_off_file.h"
#include "store/run_folder.h"

namespace lumvex::testing {

struct PlatformIn {
  explicit PlatformIn(const std::string& path) : folder(SystemFileSteps(), SystemRunLock(), path) {}

  RunFolder folder;
  WindowsPlatform platform;
};

// The run lock of `folder`, taken as a start there takes it.
inline RunLockState TakeRunLockIn(const std::string& folder) {
  return SystemRunLock().Take(folder + "/" + kRunLockFile, folder + "/" + kHandOffFile).state;
}

}  // namespace lumvex::testing
