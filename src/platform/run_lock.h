// The run lock of a folder: one run at a time, held for the whole launcher chain. Each system
// holds it in its own way (posix/run_lock_posix.cpp, windows/chain_lock.cpp); lumvex and lxcmd
// both take it through this one step, so both read the chain's hand-over alike.
#pragma once

#include <string>

namespace lumvex {

// How a start stands towards its folder's run lock.
enum class RunLockState {
  kHeld,           // this process holds it
  kHeldElsewhere,  // another run holds it
  kUnavailable,    // the folder cannot be opened or locked: go on without a lock
};

struct TakenRunLock {
  RunLockState state = RunLockState::kUnavailable;
  // What holds the lock for the life of the process, on a system that hands it down the chain
  // (a descriptor on POSIX); -1 where there is nothing to hand on.
  int handle = -1;
};

class RunLockSteps {
 public:
  virtual ~RunLockSteps() = default;
  // Takes the lock on `lockFile`, or recognises this start as part of the chain that holds it.
  // `handOffFile` is the folder's hand-off file, whose presence tells a system without a lock
  // to hand on that an item of the chain is running.
  virtual TakenRunLock Take(const std::string& lockFile, const std::string& handOffFile) = 0;
};

// The run lock of the system the program is built for.
RunLockSteps& SystemRunLock();

// Whether this process was started by a chain that holds a run lock and hands it on.
bool StartedInsideRunChain();

}  // namespace lumvex
