// The run lock on Windows, where the chain is cmd.exe running lx.bat: while an item runs no
// program of ours lives, and a locked handle cannot be handed on. The lock file names the cmd.exe
// that runs the chain and the lumvex that holds the run now, each by process id and start time.
// A start is refused while that lumvex lives, or while that cmd.exe lives and the hand-off file
// is there (an item of the chain is running), unless the start is itself part of that chain:
// started by that same cmd.exe. A short LockFileEx on the lock file guards its own update.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/run_lock.h"
#include "platform/windows/win32.h"

namespace lumvex::windows {

// One process, told apart from a later one with the same id by its start time.
struct ProcessMark {
  DWORD pid = 0;
  uint64_t started = 0;  // the creation time, in 100 ns steps since 1601
  bool operator==(const ProcessMark&) const = default;
};

struct ChainLockRecord {
  ProcessMark chain;   // the cmd.exe that runs the chain; pid 0 when the start had none
  ProcessMark holder;  // the lumvex that holds the run
  bool operator==(const ChainLockRecord&) const = default;
};

std::string ChainLockText(const ChainLockRecord& record);
std::optional<ChainLockRecord> ParseChainLock(std::string_view text);

// What a start does about the record it finds. `chainAlive` and `holderAlive` tell whether the
// record's processes still run; `handOffThere`, whether the hand-off file is in the folder.
enum class ChainLockVerdict { kTake, kJoin, kRefuse };
ChainLockVerdict DecideChainLock(const std::optional<ChainLockRecord>& found,
                                 const ProcessMark& ourChain, bool chainAlive, bool holderAlive,
                                 bool handOffThere);

// This process, and the cmd.exe that started it (pid 0 when its parent is no cmd.exe).
ProcessMark ThisProcess();
ProcessMark ParentCommandInterpreter();
// True while the process the mark names runs.
bool IsRunning(const ProcessMark& process);

// Takes the run lock on `lockFile` for this process, or recognises this start as part of the
// chain that holds it; `handOffFile` there means an item of the chain is running.
RunLockState TakeChainLock(const std::string& lockFile, const std::string& handOffFile);

}  // namespace lumvex::windows
