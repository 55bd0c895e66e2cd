// One run at a time in a folder: lxcmd holds a lock on its start folder for the whole chain and
// hands it to the lines that start lumvex, never to any other program.
#pragma once

#include <string_view>

#include "platform/folder_lock.h"

namespace lxcmd {

// The variable that tells a program started for a batch line which descriptor holds the lock.
inline constexpr const char* kRunLockVariable = lumvex::kRunLockFdVariable;

inline constexpr std::string_view kRunRefusedMessage =
    "lxcmd: a run is already going on in this folder; nothing was run.\n";

using lumvex::RunLockState;

struct RunLock {
  RunLockState state = RunLockState::kUnavailable;
  int fd = -1;  // close-on-exec; handed on only on purpose
};

// Takes the lock on the current folder, or recognises it as this chain's own when the
// descriptor named by LUMVEX_RUN_LOCK_FD is the current folder and already holds it.
RunLock TakeRunLock();

// Appends the refused start to lumvex.log through the one history writer, when the folder is a
// Lumvex run folder. A failure to write it changes nothing; it never waits.
void RecordRefusedStart();

}  // namespace lxcmd
