// The quiet check: whether a start now would have something to offer, told by the exit status
// alone, with nothing shown, locked, logged or written.
#include "app/due_check.h"

#include <cstring>
#include <string>

#include "app/failure_reason.h"
#include "app/start_up.h"
#include "platform/file_lookup.h"
#include "run/daily_gate.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/fatal_error.h"

namespace lumvex {

namespace {

DueAnswer BadFiles(std::string line) {
  return {kDueBadFiles, std::move(line), false};
}

// The folder the check runs in, for the line that names it.
std::string CurrentFolderName() {
  int error = 0;
  return CurrentFolder(error).value_or(".");
}

// Something to offer: unless the run can save here, every start would show its first screen
// and stop at the first save with an error, at every new shell, so the check says so instead.
DueAnswer Offer(RunFolder& folder, int status) {
  const int error = folder.SaveBlockedError();
  if (error == 0) return {status, "", false};
  return {
      kDueBadFiles,
      "lumvex: the run cannot save in " + CurrentFolderName() + ": " + std::strerror(error) + ".\n",
      true};
}

}  // namespace

DueAnswer AnswerDue(Platform& platform, RunFolder& folder) {
  // A folder that is not the user's own has nothing to offer that may be run: no shell line
  // starts a chain there.
  if (std::string line = UntrustedFolderLine(folder); !line.empty()) {
    return BadFiles(std::move(line));
  }
  // A setup editor's save cut off between its renames leaves a pair that may not belong
  // together; only a start that holds the run lock completes it, so such a folder has work. One
  // that can be neither finished nor undone is a damaged folder: no start could run from it.
  switch (folder.FindCutOffSave({kDataFile1, kDataFile2})) {
    case CutOffSave::kNone:
    case CutOffSave::kLeftOver:  // the pair is as it was before any rename
      break;
    case CutOffSave::kToFinish:
      return Offer(folder, kDueOpenItems);
    case CutOffSave::kUnfinishable:
      return BadFiles("lumvex: " + std::string(kUnfinishedSave) + "; nothing was checked.\n");
  }
  ProgramState state(platform, folder);
  try {
    TakeDateAndTime(state);
    LoadDataFiles(state);
  } catch (const FatalError& error) {
    return BadFiles("lumvex: " + FailureReason(folder, error) + "; nothing was checked.\n");
  }
  if (!DataFilesInStep(state)) {
    return BadFiles("lumvex: " + std::string(kDataFile1) + " and " + kDataFile2 +
                    " are out of step (" + std::to_string(state.nameCount) + " names, " +
                    std::to_string(state.commandCount) + " commands); nothing was checked.\n");
  }
  if (!IsSameRunDay(state.record, state.today, state.now)) {
    return state.nameCount > 0 ? Offer(folder, kDueNewRunDay) : DueAnswer{kDueNothing, "", false};
  }
  return HasOpenItem(state.table) ? Offer(folder, kDueOpenItems)
                                  : DueAnswer{kDueNothing, "", false};
}

int CheckDue(Platform& platform, RunFolder& folder) {
  const DueAnswer answer = AnswerDue(platform, folder);
  if (!answer.line.empty()) platform.ReportFatal(answer.line);
  return answer.status;
}

}  // namespace lumvex
