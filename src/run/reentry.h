// The start that follows a handed-off item: "+++n" (success) or "e+++n" (error level 1 or
// more) records the result and continues the run pass after item n.
#pragma once

#include <string>
#include <string_view>

#include "store/ending.h"
#include "store/program_state.h"

namespace lumvex {

bool IsReentry(std::string_view commandTail);
// The item number the last two characters of the tail hold; 0 unless they read as a whole
// number from 1 to 10.
int ReentryItemNumber(std::string_view commandTail);
Ending ResumeAfterItem(ProgramState& state, const std::string& commandTail);

}  // namespace lumvex
