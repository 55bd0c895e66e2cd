// One run at a time in a folder: the run lock, and the run history that its holder keeps
// bounded. The lock is a flock on the folder itself, so the kernel drops it when its holder
// ends, however it ends; nothing is left behind that could go stale.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace lumvex {

// The variable through which the launcher chain hands its lock to the programs it starts.
inline constexpr const char* kRunLockFdVariable = "LUMVEX_RUN_LOCK_FD";

inline constexpr const char* kHistoryFile = "lumvex.log";
inline constexpr const char* kOldHistoryFile = "lumvex.log.1";
// A history this long is moved aside before the next line.
inline constexpr long long kHistoryRotateBytes = 1048576;

// Recognises the chain's lock through `inheritedFd` (the variable's value, or null): a
// descriptor of this same folder on which the lock can be had, because it shares the holder's
// open file. Otherwise takes the lock on `folder` itself. `lockFd` gets the descriptor that
// holds it; it stays open for the life of the process.
RunLockState TakeFolderRunLock(const std::string& folder, const char* inheritedFd, int& lockFd);

// Appends `line` and a line end to the history in `folder`. With `mayRotate` (the run lock is
// held), a history of kHistoryRotateBytes or more becomes the old history first. Without it,
// a history is only started in a run folder (one that holds data file 1). Failures are ignored.
void AppendHistoryLine(const std::string& folder, std::string_view line, bool mayRotate);

}  // namespace lumvex
