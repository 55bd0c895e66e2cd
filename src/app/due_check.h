// The quiet check: whether a daily start now would have something to offer, told by the exit
// status alone, so a shell line or a timer can decide to start the chain without a screen.
#pragma once

#include <string>

#include "platform/platform.h"
#include "store/exit_status.h"

namespace lumvex {

// The command tail that asks for it. It holds no "h", "H" or "?": those ask for the help text.
inline constexpr const char* kDueOption = "--due";

// Reads the clock and the data files and nothing else: no screen, no lock, no history, no
// write. A bad pair gets one plain line through ReportFatal.
int CheckDue(Platform& platform);

}  // namespace lumvex
