/*
 * Boils the clock and the data files down to one exit status, ruling out unreadable or out-of-step
 * files before the run day and the items are looked at.
 */
#include "app/due_check.h"

#include "app/failure_reason.h"
#include "run/daily_gate.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/fatal_error.h"

namespace lumvex {

int CheckDue(Platform& platform) {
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
  // Once the run day has changed, item states no longer count: ten names that are all done still
  // give kDueNewRunDay.
  if (!IsSameRunDay(state.record, state.today, state.now)) {
    return state.nameCount > 0 ? kDueNewRunDay : kDueNothing;
  }
  return HasOpenItem(state.table) ? kDueOpenItems : kDueNothing;
}

}  // namespace lumvex
