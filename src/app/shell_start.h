// A start from a shell's start-up file (lxcmd --start-up): the quiet check in this same process,
// and the launcher only when there is something new, so a shell with nothing new pays one
// program start.
#pragma once

#include <functional>
#include <memory>

#include "lxcmd/lxcmd_main.h"
#include "platform/platform.h"

namespace lumvex {

// Whether the check's status starts the chain: a new run day always; items still open only at
// a login outside tmux and screen (a login shell in one of them is one more terminal of a
// session, and a failed item would be offered again in each).
bool StartUpRunsChain(lxcmd::StartUpKind kind, int dueStatus, bool inMultiplexer);

// Whether the shell runs inside tmux or screen, from $TMUX and $STY (null when unset).
bool InTerminalMultiplexer(const char* tmux, const char* sty);

// Runs lxcmd --start-up: ignores Ctrl+Z from here on (what it starts inherits that), goes into
// the run folder (none: status 0, nothing said), checks, and runs lx.bat there as --if-free
// does when the check says so. A problem the check finds is one line on stderr, except that a
// further terminal says nothing of a folder it cannot save in: the login has said it. Status 0
// when nothing was started, otherwise the chain's.
// `makePlatform` gives the platform the check runs on, once the run folder is the current one.
int RunFromStartUpFile(const lxcmd::LxcmdCommand& command, const char* argv0,
                       const std::function<std::unique_ptr<Platform>()>& makePlatform);

}  // namespace lumvex
