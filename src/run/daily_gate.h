// The daily gate: does this start belong to the run day of the last run? Opens a new run day
// or offers what is still open.
#pragma once

#include "store/program_state.h"

namespace lumvex {

// True when a start on day `today` at second `now` falls in the run day of the last run.
bool IsSameRunDay(const RunRecord& record, float today, float now);
// True when some slot has a name and a status other than "D".
bool HasOpenItem(const ItemTable& table);

Ending DailyGate(ProgramState& state);
Ending StartNewRunDay(ProgramState& state);

}  // namespace lumvex
