// The run history "lumvex.log" on Windows: the lines as every system words them, appended to a
// regular file only, moved aside when long by the run lock's holder.
#pragma once

#include <string>
#include <string_view>

namespace lumvex::windows {

// Appends `line` (escaped) and a line end to the history in `folder`. With `mayRotate` (the run
// lock is held), a history of its rotation length or more becomes the old history first.
// Without it, a history is only started in a run folder (one that holds data file 1). Anything
// in its place that is no regular file is left alone. Failures are ignored.
void AppendHistory(const std::string& folder, std::string_view line, bool mayRotate);

}  // namespace lumvex::windows
