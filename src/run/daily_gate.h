// The daily gate: does this start belong to the run day of the last run? Opens a new run day
// or offers what is still open.
#pragma once

#include "store/ending.h"
#include "store/program_state.h"

namespace lumvex {

// True for the record of a pair that was never run ("",0,0): it names no run day.
bool IsNeverStamped(const RunRecord& record);
// True when a start on day `today` at second `now` falls in the run day of the last run. A
// start up to one day before the record belongs to the record's run day; one further back, or
// under a record never stamped, does not.
bool IsSameRunDay(const RunRecord& record, float today, float now);
// True when some slot has a name and a status other than "D".
bool HasOpenItem(const ItemTable& table);

Ending DailyGate(ProgramState& state);
Ending StartNewRunDay(ProgramState& state);

// Opens a new run day in memory: the run record takes this start and every named item is due
// again. The first status change of the run pass saves it.
void OpenRunDay(ProgramState& state);
// For the starts that pass by the gate (an item chosen by number, the re-entry): when this
// start falls in a new run day, opens it first, as the gate would have. Otherwise their save
// would stamp the new run day with the last one's statuses, and the first daily start in it
// would offer nothing that was done before.
void OpenRunDayIfNew(ProgramState& state);

}  // namespace lumvex
