// The one-shot hand-off file that Lumvex writes to run an item: recognised by its fixed
// six-line shape, so that its command line can run as the shell command the user typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/hand_off_format.h"

namespace lxcmd {

using HandOffFile = lumvex::HandOffParts;
using lumvex::HoldsLineBreak;
using lumvex::kHandOffLineCount;
using lumvex::kItemCommandIndex;
using lumvex::RecogniseHandOffFile;

// The lines of a recognised file, as the interpreter runs them (line 2 is the command).
std::string HandOffLine(const HandOffFile& file, std::size_t index);

}  // namespace lxcmd
