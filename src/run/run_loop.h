// One run pass over item slots FirstItem to LastItem: countdowns, the high-priority notice, and
// the hand-off of the first item not stopped.
#pragma once

#include "store/ending.h"
#include "store/program_state.h"

namespace lumvex {

Ending RunLoop(ProgramState& state, int firstItem, int lastItem);

}  // namespace lumvex
