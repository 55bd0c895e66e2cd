// The daily gate and the opening of a new run day; neither writes a file, the first status
// change of the run pass saves what they set.
#include "run/daily_gate.h"

#include "run/run_loop.h"
#include "store/calendar.h"
#include "ui/screen_layout.h"

namespace lumvex {

namespace {

constexpr double kSecondsPerDay = 86400;

// How far the record lies after the start, in seconds (negative when it lies before).
double SecondsAhead(const RunRecord& record, float today, float now) {
  return (static_cast<double>(record.lastRunDay) - today) * kSecondsPerDay +
         (static_cast<double>(record.lastRunTime) - now);
}

}  // namespace

bool IsNeverStamped(const RunRecord& record) {
  return record.lastRunDate.empty() && record.lastRunDay == 0 && record.lastRunTime == 0;
}

bool IsSameRunDay(const RunRecord& record, float today, float now) {
  // A pair that was never run has no run day on record, whatever the clock says, even one
  // set before the day numbers begin.
  if (IsNeverStamped(record)) return false;
  if (IsBefore(today, now, record.lastRunDay, record.lastRunTime)) {
    // A small step back (a daylight-saving change, a clock put right) must not make the
    // items of the run day on record due again: the start belongs to its run day. A record
    // more than a day ahead was stamped by a wrong clock; keeping to it would hold back
    // every run day until the clock caught up with it, years maybe.
    return SecondsAhead(record, today, now) <= kSecondsPerDay;
  }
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
  record.lastRunDate = TodayDate(state);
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
