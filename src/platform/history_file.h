// The run history lumvex.log on POSIX: appends only, kept bounded by the run lock's holder.
#pragma once

#include <string>
#include <string_view>

namespace lumvex {

inline constexpr const char* kHistoryFile = "lumvex.log";
inline constexpr const char* kOldHistoryFile = "lumvex.log.1";
// A history this long is moved aside before the next line.
inline constexpr long long kHistoryRotateBytes = 1048576;

// Appends `line` and a line end to the history in `folder`. With `mayRotate` (the run lock is
// held), a history of kHistoryRotateBytes or more becomes the old history first. Without it,
// a history is only started in a run folder (one that holds data file 1). Failures are ignored.
void AppendHistoryLine(const std::string& folder, std::string_view line, bool mayRotate);

}  // namespace lumvex
