// The setup editor: the cut-off time and the ten item slots as 42 fields, edited one key at a
// time; Esc stores, tidies, saves both data files and ends.
#pragma once

#include "store/program_state.h"

namespace lumvex {

Ending RunSetupEditor(ProgramState& state);

}  // namespace lumvex
