// The quiet check: whether a daily start now would have something to offer, told by the exit
// status alone, so a shell line or a timer can decide to start the chain without a screen.
#pragma once

#include <string>

#include "platform/platform.h"

namespace lumvex {

// The command tail that asks for it. It holds no "h", "H" or "?": those ask for the help text.
inline constexpr const char* kDueOption = "--due";

// Its exit statuses (2 stays the usage error).
inline constexpr int kDueNewRunDay = 0;  // a new run day has begun and there are items
inline constexpr int kDueOpenItems = 1;  // this run day still has items "N" or "R"
inline constexpr int kDueNothing = 3;    // all done, or no items at all
inline constexpr int kDueBadFiles = 4;   // data files missing, unreadable, damaged, out of step

// Reads the clock and the data files and nothing else: no screen, no lock, no history, no
// write. A bad pair gets one plain line through ReportFatal.
int CheckDue(Platform& platform);

}  // namespace lumvex
