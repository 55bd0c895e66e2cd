// Lines of the run history.
#include "store/run_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "store/data_files.h"
#include "store/history_file.h"

namespace lumvex {

const char* OutcomeWord(ItemOutcome outcome) {
  switch (outcome) {
    case ItemOutcome::kCancelled:
      return "canceled";
    case ItemOutcome::kSkipped:
      return "skipped";
    case ItemOutcome::kHandedOff:
      return "handed off";
    case ItemOutcome::kDone:
      return "done";
    case ItemOutcome::kFailed:
      return "failed";
    case ItemOutcome::kRefused:
      return "refused: its command holds a line break";
  }
  return "";
}

std::string HistoryLine(const ClockReading& clock, std::string_view event) {
  // Rounding down and clamping keep the time within one day: 3725.9 becomes 3725 and prints as
  // 01:02:05, while 86400 prints as 23:59:59, not 24:00:00.
  const int second = std::clamp(static_cast<int>(std::floor(clock.secondsOfDay)), 0, 86399);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", clock.year, clock.month,
                clock.day, second / 3600, second / 60 % 60, second % 60);
  return stamp + std::string(event);
}

std::string ItemEvent(int itemNumber, const std::string& name, ItemOutcome outcome) {
  // The history's writer escapes what a hand-edited name may hold, a line break included.
  return ItemHistoryEvent(itemNumber, name, OutcomeWord(outcome));
}

void SaveRunProgress(ProgramState& state) {
  StampAndSaveDataFile1(state);
  if (state.runDayOpening) {
    state.runDayOpening = false;
    RecordEvent(state, kRunDayOpened);
  }
}

void RecordEvent(ProgramState& state, std::string_view event) {
  state.folder.AppendToHistory(HistoryLine(state.platform.ReadClock(), event));
}

void RecordItemOutcome(ProgramState& state, int n, ItemOutcome outcome) {
  RecordEvent(state, ItemEvent(n, Slot(state, n).name, outcome));
}

}  // namespace lumvex
