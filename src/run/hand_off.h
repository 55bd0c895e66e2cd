// The hand-off of an item to the command interpreter through the one-shot batch file
// "lxshell.bat", and the two status setters of the hand-off and the re-entry.
#pragma once

#include <string>

#include "store/hand_off_file.h"
#include "store/program_state.h"

namespace lumvex {

void SetStatusRunning(ProgramState& state, int n);
void SetStatusDone(ProgramState& state, int n);

// How a hand-off went: the batch file written, so the process ends and the launcher runs it; or
// the item refused (its command holds a line break) and the run pass goes on with the next one.
enum class HandOffResult { kHandedOff, kRefused };
HandOffResult HandOffItem(ProgramState& state, int n);

}  // namespace lumvex
