// lumvex's start on a platform the system's entry has built, given its command tail.
#pragma once

#include <string>

#include "platform/platform.h"
#include "store/run_folder.h"

namespace lumvex {

// How a start ended: its exit status, or the signal of the stop request that ended it (0 for
// none), by which the process is then to end once the platform has given the terminal back.
struct LumvexEnd {
  int status = 0;
  int stopSignal = 0;
};

// One start on `platform`, once a direct start (RunDirectStart) has been ruled out.
LumvexEnd RunLumvexStart(Platform& platform, RunFolder& folder, const std::string& commandTail);

}  // namespace lumvex
