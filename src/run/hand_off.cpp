// Handing an item to the command interpreter: status "R" saved first, then the six-line batch
// file that runs the command and starts the launcher again with the outcome.
#include "run/hand_off.h"

#include "store/data_files.h"
#include "store/fatal_error.h"
#include "store/run_history.h"

namespace lumvex {

void SetStatusRunning(ProgramState& state, int n) {
  SetStatus(Slot(state, n), ItemStatus::kHandedOff);
  SaveRunProgress(state);
}

void SetStatusDone(ProgramState& state, int n) {
  SetStatus(Slot(state, n), ItemStatus::kDone);
  SaveRunProgress(state);
}

HandOffResult HandOffItem(ProgramState& state, int n) {
  // "R" reaches data file 1 before the batch file exists, so a failed write leaves it due.
  SetStatusRunning(state, n);
  // Stopped during that save: end here, so no batch file runs an item the user stopped. This is
  // the last point at which a stop is taken: from the batch file on, the hand-off completes.
  state.platform.CheckStop();
  const Item& item = Slot(state, n);
  if (HoldsLineBreak(item.command)) {
    // Its lines would not keep the batch file's shape, so they would run as batch lines: the
    // item is not run and stays "R", as a failed one does; the history and a line after the
    // screen is gone say why, and the items after it still get their turn.
    state.closingLines += "lumvex: the command of item " + std::to_string(n) +
                          " holds a line break, so it was not run; put it on one line with "
                          "lumvex /S.\n";
    RecordItemOutcome(state, n, ItemOutcome::kRefused);
    return HandOffResult::kRefused;
  }
  const std::string text = HandOffFileText(item.command, n);
  if (const FileError err = state.folder.ReplaceFile(kHandOffFile, text); err != FileError::kOk) {
    throw FatalError{err, kStepWriteHandOffFile};
  }
  RecordItemOutcome(state, n, ItemOutcome::kHandedOff);
  TextScreen& s = state.screen();
  SetColours(s, kLightGrey, kBlack);
  ClearScreen(s);
  return HandOffResult::kHandedOff;
}

}  // namespace lumvex
