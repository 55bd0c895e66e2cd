// A Windows platform on a test's folder, whose files are read and saved as the program's own
// entry has them: through the shared save over the Windows file steps.
#pragma once

#include <string>

#include "platform/file_steps.h"
#include "platform/windows/windows_platform.h"
#include "store/pair_save.h"

namespace lumvex::testing {

struct PlatformIn {
  explicit PlatformIn(const std::string& folder)
      : files(SystemFileSteps(), folder), platform(folder, files) {}

  PairSave files;
  WindowsPlatform platform;
};

}  // namespace lumvex::testing
