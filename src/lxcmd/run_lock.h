// One run at a time in a folder: lxcmd holds a lock on its start folder for the whole chain and
// hands it to the lines that start lumvex, never to any other program.
#pragma once

#include <string_view>

#include "platform/run_lock.h"

namespace lxcmd {

inline constexpr std::string_view kRunRefusedMessage =
    "lxcmd: a run is already going on in this folder; nothing was run.\n";

using lumvex::RunLockState;

// Takes the lock on the current folder, or recognises it as this chain's own when this start
// is part of the chain that holds it. Its handle is what the chain hands on.
lumvex::TakenRunLock TakeRunLock();

// Appends the refused start to lumvex.log through the one history writer, when the folder is a
// Lumvex run folder. A failure to write it changes nothing; it never waits.
void RecordRefusedStart();

}  // namespace lxcmd
