// The daily gate and the opening of a new run day; neither writes a file, the first status
// change of the run pass saves what they set.
#include "run/daily_gate.h"

#include "run/run_loop.h"
#include "store/calendar.h"
#include "ui/screen_layout.h"

namespace lumvex {

bool IsSameRunDay(const RunRecord& record, float today, float now) {
  // A clock set back (a daylight-saving change, a wrong boot clock) must not make the items
  // of the run day on record due again: a start before the record belongs to its run day.
  if (IsBefore(today, now, record.lastRunDay, record.lastRunTime)) return true;
  // A run day begins at the cut-off second and ends just before the next day's cut-off: a
  // time before the cut-off belongs to the run day of the day before.
  const float cutOff = record.cutOffTime;
  const float runDay = now >= cutOff ? today : today - 1;
  const float lastRunDay = record.lastRunTime >= cutOff ? record.lastRunDay : record.lastRunDay - 1;
  return runDay == lastRunDay;
}

bool HasOpenItem(const ItemTable& table) {
  for (const Item& item : table.items) {
    if (!item.name.empty() && StatusOf(item) != ItemStatus::kDone) return true;
  }
  return false;
}

Ending DailyGate(ProgramState& state) {
  if (!IsSameRunDay(state.record, state.today, state.now)) return StartNewRunDay(state);
  if (!HasOpenItem(state.table)) {
    // In the colours the header left: black on light grey.
    TextScreen& s = state.screen();
    MoveTo(s, kNothingDueRow, kNothingDueColumn);
    WriteLine(s, "Nothing more to do today!");
    return Ending::kExitSequence;
  }
  return RunLoop(state, 1, kSlotCount);
}

Ending StartNewRunDay(ProgramState& state) {
  OpenRunDay(state);
  return RunLoop(state, 1, kSlotCount);
}

void OpenRunDayIfNew(ProgramState& state) {
  if (!IsSameRunDay(state.record, state.today, state.now)) OpenRunDay(state);
}

void OpenRunDay(ProgramState& state) {
  RunRecord& record = state.record;
  record.lastRunDay = state.today;
  record.lastRunTime = state.now;
  record.lastRunDate = state.todayDate;
  for (Item& item : state.table.items) {
    if (item.name.empty()) {
      item.priority.clear();
      item.status.clear();
    } else {
      SetStatus(item, ItemStatus::kDue);
    }
  }
  // The history has it once the first save of the pass has put it on the disk.
  state.runDayOpening = true;
}

}  // namespace lumvex
