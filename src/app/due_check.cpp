#include "app/due_check.h"

#include "run/daily_gate.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/fatal_error.h"

namespace lumvex {
namespace {

const char* FileOfStep(FailStep step) {
  return step == kStepOpenDataFile1 || step == kStepReadDataFile1 ? kDataFile1 : kDataFile2;
}

std::string WhatIsWrong(const FatalError& error) {
  const std::string file = FileOfStep(error.location);
  switch (error.code) {
    case FileError::kFileNotFound:
      return file + " is missing here";
    case FileError::kInputPastEnd:
      return file + " is damaged: it ends before all its fields";
    case FileError::kPermissionDenied:
      return "cannot read " + file + ": Permission denied";
    default:
      return "cannot read " + file + " (error " + std::to_string(static_cast<int>(error.code)) +
             ")";
  }
}

}  // namespace

int CheckDue(Platform& platform) {
  ProgramState state(platform);
  try {
    TakeDateAndTime(state);
    LoadDataFiles(state);
  } catch (const FatalError& error) {
    platform.ReportFatal("lumvex: " + WhatIsWrong(error) + "; nothing was checked.\n");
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
