// The start that asks for one item by number ("/n"): the number read from the command tail, and
// the run of that item alone, due again whatever its status was.
#pragma once

#include <string>
#include <string_view>

#include "store/ending.h"
#include "store/exit_status.h"
#include "store/program_state.h"

namespace lumvex {

// Shows "Bad Parameter: " and the tail, keeps the line to be written again once the full
// screen is gone, and makes the start end with kExitBadRequest.
void RefuseParameter(ProgramState& state, std::string_view commandTail);

// The item number of a single-item start: the floor of the number after the slashes, or 0
// where that floor names no slot.
int SingleItemNumber(std::string_view commandTail);
// Runs item n of the tail alone; a number that names no slot is shown as a bad parameter.
Ending StartSingleItem(ProgramState& state, const std::string& commandTail);

}  // namespace lumvex
