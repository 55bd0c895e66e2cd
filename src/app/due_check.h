// The quiet check: whether a daily start now would have something to offer, told by the exit
// status alone, so a shell line or a timer can decide to start the chain without a screen.
#pragma once

#include <string>

#include "platform/platform.h"
#include "store/exit_status.h"
#include "store/run_folder.h"

namespace lumvex {

// The command tail that asks for it. It holds no "h", "H" or "?": those ask for the help text.
inline constexpr const char* kDueOption = "--due";

// What the check found: the status (the kDue* statuses of store/exit_status.h), and for
// kDueBadFiles the one plain line that says why, with its line end. `cannotSave` marks the line
// of a folder the run cannot save in.
struct DueAnswer {
  int status = kDueNothing;
  std::string line;
  bool cannotSave = false;
};

// Reads the clock and the data files, and asks whether the folder can be written, and nothing
// else: no screen, no lock, no history, no write. A folder that is not the user's own, a
// cut-off save that can be neither finished nor undone, a bad pair, and something to offer in a
// folder the run cannot save in (each of its steps saves, so it would stop at the first with an
// error) are kDueBadFiles.
DueAnswer AnswerDue(Platform& platform, RunFolder& folder);

// AnswerDue with its line, if any, reported through ReportFatal.
int CheckDue(Platform& platform, RunFolder& folder);

}  // namespace lumvex
