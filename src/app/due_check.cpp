// The quiet check: whether a start now would have something to offer, told by the exit status
// alone, with nothing shown, locked, logged or written.
#include "app/due_check.h"

#include "app/failure_reason.h"
#include "app/start_up.h"
#include "run/daily_gate.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/fatal_error.h"

namespace lumvex {

int CheckDue(Platform& platform) {
  // A folder that is not the user's own has nothing to offer that may be run: no shell line
  // starts a chain there.
  if (const std::string line = UntrustedFolderLine(platform); !line.empty()) {
    platform.ReportFatal(line);
    return kDueBadFiles;
  }
  // A setup editor's save cut off between its renames leaves a pair that may not belong
  // together; only a start that holds the run lock completes it, so such a folder has work. One
  // that can be neither finished nor undone is a damaged folder: no start could run from it.
  switch (platform.FindCutOffSave({kDataFile1, kDataFile2})) {
    case CutOffSave::kNone:
    case CutOffSave::kLeftOver:  // the pair is as it was before any rename
      break;
    case CutOffSave::kToFinish:
      return kDueOpenItems;
    case CutOffSave::kUnfinishable:
      platform.ReportFatal("lumvex: " + std::string(kUnfinishedSave) + "; nothing was checked.\n");
      return kDueBadFiles;
  }
  ProgramState state(platform);
  try {
    TakeDateAndTime(state);
    LoadDataFiles(state);
  } catch (const FatalError& error) {
    platform.ReportFatal("lumvex: " + FailureReason(platform, error) + "; nothing was checked.\n");
    return kDueBadFiles;
  }
  if (!DataFilesInStep(state)) {
    platform.ReportFatal("lumvex: " + std::string(kDataFile1) + " and " + kDataFile2 +
                         " are out of step (" + std::to_string(state.nameCount) + " names, " +
                         std::to_string(state.commandCount) + " commands); nothing was checked.\n");
    return kDueBadFiles;
  }
  if (!IsSameRunDay(state.record, state.today, state.now)) {
    return state.nameCount > 0 ? kDueNewRunDay : kDueNothing;
  }
  return HasOpenItem(state.table) ? kDueOpenItems : kDueNothing;
}

}  // namespace lumvex
