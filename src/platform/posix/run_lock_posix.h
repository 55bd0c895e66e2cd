// The run lock on POSIX: a flock on the folder's lock file, which the kernel drops when its
// holder ends. The chain hands it down as an open descriptor named by a variable.
#pragma once

namespace lumvex {

// The variable through which the launcher chain hands its lock to the programs it starts.
inline constexpr const char* kRunLockFdVariable = "LUMVEX_RUN_LOCK_FD";

// The lock file is made once with this mode and left in place. Only its owner can open it, so
// no other user can hold the lock, whatever the folder's own mode.
inline constexpr unsigned kLockFileMode = 0600;

}  // namespace lumvex
