// Starts the programs of batch lines and of items: a plain command line directly, anything else
// through /bin/sh -c, in a given folder, on the inherited terminal; turns how it ended into an
// error level and puts the terminal's modes back afterwards.
#pragma once

#include <string>
#include <string_view>

#include "platform/processes.h"
#include "platform/saved_terminal.h"

namespace lxcmd {

struct ChildSetup {
  std::string cwd;
  // The run lock, handed on (inheritable, named by LUMVEX_RUN_LOCK_FD) when 0 or more; below 0
  // the program gets no lock descriptor and the variable is taken out of its environment.
  int runLockFd = -1;
  const lumvex::SavedTerminal* terminal = nullptr;  // put back after the program, when given
};

struct ShellOutcome {
  bool started = false;  // false: the program could not be started; error says why
  int startError = 0;    // the errno value then
  int errorLevel = 0;
  // Ctrl+C reached lxcmd while the program ran and the program died of it: the chain ends,
  // as a shell script does.
  bool interrupted = false;
  std::string error;
};

// The exit status, or 128 plus the signal number for a command killed by a signal; 1 when how
// it ended is unknown.
int ErrorLevelOf(const lumvex::ProgramOutcome& outcome);

// Runs command exactly as the system's shell (/bin/sh -c) would. While it runs, SIGINT only takes
// note and SIGQUIT is ignored here; the program gets their default handling back (unless lxcmd was
// started with them ignored, which it keeps, as a shell does).
ShellOutcome RunShellCommand(const std::string& command, const ChildSetup& setup);

// True when the first word of line, quotes aside, is lumvex or a path to a file of that name.
bool StartsLumvex(std::string_view line);

// A line of plain words starts its program directly, found on PATH as the shell finds it;
// other lines, and a plain line whose program cannot be started, go through RunShellCommand
// so that the shell's own rules and messages apply. Only a line that starts lumvex gets the run
// lock of setup: any other program, and whatever it leaves running in the background, gets
// neither the descriptor nor its variable, so it cannot hold up the next run.
ShellOutcome RunCommandLine(const std::string& line, const ChildSetup& setup);

}  // namespace lxcmd
