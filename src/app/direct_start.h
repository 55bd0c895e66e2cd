// A start typed at a prompt, outside the launcher's chain, in a mode that hands items off: it
// runs the chain itself, as "lxcmd lx.bat TAIL" would, so what it hands off really runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumvex {

// The launcher a direct start runs.
inline constexpr const char* kLauncherFile = "lx.bat";

enum class DirectStart {
  kNone,        // started by the chain, or a mode that hands nothing off: a start as usual
  kRunChain,    // run the launcher with this start's arguments
  kNoLauncher,  // nothing here could run what it hands off: say so, change nothing
};

// `inChain`: the chain's run lock variable is set. `hasLauncher`: lx.bat is in the folder.
DirectStart ChooseDirectStart(std::string_view commandTail, bool inChain, bool hasLauncher);

// The line for kNoLauncher, with its line end: it names `folder` and every file of the run
// folder that is missing there, lx.bat and the data files that are not there either.
std::string NoLauncherLine(const std::string& folder, bool hasDataFile1, bool hasDataFile2);

// The exit status of a single-item start typed at a prompt whose item failed (its command
// ended with an error level, or it was refused) while the chain itself ended with 0.
inline constexpr int kExitItemFailed = 1;

// The chain starts "lumvex" from PATH; a program started by a path puts its own folder first,
// so the chain runs this same program and not another install's.
void PutOwnFolderFirstOnPath(const char* argv0);

// Runs the chain when this start is a direct one and returns its exit status; nullopt when the
// start should go on as usual.
std::optional<int> RunDirectStart(int argc, char** argv);

}  // namespace lumvex
