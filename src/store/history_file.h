// The run history lumvex.log: appends only, kept bounded by the run lock's holder. Both programs
// write it through AppendHistoryLine alone, over the system's file steps.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_steps.h"

namespace lumvex {

inline constexpr const char* kHistoryFile = "lumvex.log";
inline constexpr const char* kOldHistoryFile = "lumvex.log.1";
// A history this long is moved aside before the next line.
inline constexpr long long kHistoryRotateBytes = 1048576;

// Written by whichever program is refused a start because another run holds the folder.
inline constexpr std::string_view kStartRefusedEvent =
    "start refused: a run is already going on in this folder";

// The outcome lxcmd writes for an item whose command Ctrl+C ended, before it ends the chain.
inline constexpr std::string_view kInterruptedOutcome = "interrupted";

// "item N "NAME": OUTCOME", the event of an item, for both programs alike.
std::string ItemHistoryEvent(int itemNumber, std::string_view name, std::string_view outcome);

// The line as the history keeps it: every control character (a byte below 32, and 127) as
// "\xHH" with two lower-case hex digits, so that a hand-edited name can neither split the line
// nor send a terminal sequence to whoever reads the history.
std::string EscapedHistoryText(std::string_view line);

// Appends `line` (escaped) and a line end to the history in `folder`. With `mayRotate` (the run
// lock is held), a history of kHistoryRotateBytes or more becomes the old history first.
// Without it, a history is only started in a run folder (one that holds data file 1). Only a
// regular file with one link is written or rotated: a FIFO, a device, a folder, a symbolic link
// or a hard link in its place is left alone, and nothing here ever waits. Failures are ignored.
void AppendHistoryLine(FileSteps& steps, const std::string& folder, std::string_view line,
                       bool mayRotate);

}  // namespace lumvex
