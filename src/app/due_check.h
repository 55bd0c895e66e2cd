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
// Data files missing, unreadable, damaged or out of step; or something to offer in a folder the
// run cannot save in (each of its steps saves, so it would stop at the first with an error).
inline constexpr int kDueBadFiles = 4;

// What the check found: the status, and for kDueBadFiles the one plain line that says why,
// with its line end. `cannotSave` marks the line of a folder the run cannot save in.
struct DueAnswer {
  int status = kDueNothing;
  std::string line;
  bool cannotSave = false;
};

// Reads the clock and the data files, and asks whether the folder can be written, and nothing
// else: no screen, no lock, no history, no write.
DueAnswer AnswerDue(Platform& platform);

// AnswerDue with its line, if any, reported through ReportFatal.
int CheckDue(Platform& platform);

}  // namespace lumvex
