// Runs one external command line through /bin/sh -c in a given folder, on the inherited
// terminal, and turns how it ended into an error level.
#pragma once

#include <string>

namespace lxcmd {

struct ShellOutcome {
  bool started = false;  // false: no child could be made; error says why
  int errorLevel = 0;
  std::string error;
};

// The exit status, or 128 plus the signal number for a command killed by a signal.
int ErrorLevelFromWaitStatus(int status);

// While the command runs, SIGINT and SIGQUIT are ignored here, so Ctrl+C stops the command
// but not the batch file; the child gets their default handling back.
ShellOutcome RunShellCommand(const std::string& command, const std::string& cwd);

}  // namespace lxcmd
