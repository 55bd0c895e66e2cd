// The daily gate: does this start belong to the run day of the last run? Opens a new run day
// or offers what is still open.
#pragma once

#include "store/program_state.h"

namespace lumvex {

Ending DailyGate(ProgramState& state);
Ending StartNewRunDay(ProgramState& state);

}  // namespace lumvex
