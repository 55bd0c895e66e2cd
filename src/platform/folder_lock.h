// The run lock of a folder, shared by lumvex and lxcmd so both read the chain's hand-over the
// same way: a flock on the folder's lock file, which the kernel drops when its holder ends.
#pragma once

namespace lumvex {

// The variable through which the launcher chain hands its lock to the programs it starts.
inline constexpr const char* kRunLockFdVariable = "LUMVEX_RUN_LOCK_FD";

// The lock is taken on this file in the folder, made once (mode 0600) and left in place. Only its
// owner can open it, so no other user can hold the lock, whatever the folder's own mode.
inline constexpr const char* kFolderLockFile = ".lumvex.lock";
inline constexpr unsigned kLockFileMode = 0600;

// How a start stands towards its folder's run lock.
enum class RunLockState {
  kHeld,           // this process holds it, through `lockFd`
  kHeldElsewhere,  // another run holds it
  kUnavailable,    // the folder cannot be opened or locked: go on without a lock
};

// Recognises the chain's lock through `inheritedFd` (the variable's value, or null): a
// descriptor of this same folder's lock file on which the lock can be had, because it shares
// the holder's open file. Otherwise takes the lock on `folder`'s lock file. A lock file that is
// no plain file of this user is no lock (kUnavailable). `lockFd` gets the
// descriptor that holds it, close-on-exec; it stays open for the life of the process. A handed-down
// descriptor that is not the lock is made close-on-exec too, so it reaches no child.
RunLockState TakeFolderLock(const char* folder, const char* inheritedFd, int& lockFd);

}  // namespace lumvex
