// The hand-off of an item to the command interpreter through the one-shot batch file
// "lxshell.bat", and the two status setters of the hand-off and the re-entry.
#pragma once

#include <string>

#include "platform/hand_off_format.h"
#include "store/ending.h"
#include "store/program_state.h"

namespace lumvex {

void SetStatusRunning(ProgramState& state, int n);
void SetStatusDone(ProgramState& state, int n);
Ending HandOffItem(ProgramState& state, int n);

}  // namespace lumvex
