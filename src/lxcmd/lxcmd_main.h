// lxcmd's entry: its command line read into one command, and the command run.
#pragma once

#include <string>
#include <vector>

namespace lxcmd {

// The option that a shell's start-up file starts lxcmd with, and its two kinds: a login, and a
// further terminal of a session (a new tab or window), which starts the run only when a new run
// day has begun.
inline constexpr const char* kStartUpOption = "--start-up";
enum class StartUpKind { kLogin, kTab };
inline constexpr const char* kStartUpLogin = "login";
inline constexpr const char* kStartUpTab = "tab";

enum class LxcmdAction {
  kRunBatch,    // run `batchFile` with `args`
  kStartUp,     // the quiet check in `folder`, then its launcher when there is something new
  kHelp,        // the usage text on stdout
  kVersion,     // the version on stdout
  kUsageError,  // `error` (without the program's name) and the hint on stderr, status 2
};

struct LxcmdCommand {
  LxcmdAction action = LxcmdAction::kUsageError;
  bool ifFree = false;  // a run going on here ends this one at once, silently
  StartUpKind startUp = StartUpKind::kLogin;
  std::string folder;     // kStartUp: the run folder
  std::string batchFile;  // kRunBatch
  std::vector<std::string> args;
  std::string error;  // kUsageError
};

// Reads lxcmd's command line (argv[0] is the program's name) as GNU programs do: options come
// first, "--" ends them, and the batch file's name and everything after it are the file's own,
// never read as options. --help and --version act where they stand among the options.
LxcmdCommand ParseLxcmdCommandLine(int argc, char** argv);

// Runs a command but kStartUp, whose quiet check belongs to the program and is run by its entry
// (which then runs the launcher through this).
int RunLxcmd(const LxcmdCommand& command);

}  // namespace lxcmd
