// Programs started and waited for on the inherited terminal, and how they ended: the one way
// lxcmd runs the launcher's lines and the items' commands.
#pragma once

#include <string>
#include <vector>

namespace lumvex {

struct ProgramStart {
  std::vector<std::string> args;  // args[0] names the program
  bool searchPath = false;        // args[0] is looked up on PATH as the shell looks it up
  std::string folder;             // the program starts in this folder
  // The run lock, handed on (inheritable, named by kRunLockFdVariable) when 0 or more; below 0
  // the program gets no lock descriptor and the variable is taken out of its environment.
  int runLockFd = -1;
};

enum class ProgramEnd {
  kNotStarted,  // `error` says why
  kLost,        // it started, but how it ended could not be had; `error` says why
  kExited,      // `code` is its exit status
  kKilled,      // `code` is the number of the signal that ended it
};

struct ProgramOutcome {
  ProgramEnd end = ProgramEnd::kNotStarted;
  int code = 0;
  int error = 0;  // an errno value, for kNotStarted and kLost
  // Ctrl+C reached this process while the program ran.
  bool interruptNoted = false;
};

// The arguments that run commandLine exactly as the system's shell runs a line typed to it.
std::vector<std::string> ShellCommandArguments(const std::string& commandLine);

// Starts the program and waits for it to end. While it runs, SIGINT only takes note and
// SIGQUIT is ignored here; the program gets their default handling back (unless this process
// was started with them ignored, which it keeps, as a shell does).
ProgramOutcome RunAndWait(const ProgramStart& start);

// Programs started from here stay waitable even when this process was started with SIGCHLD
// ignored.
void KeepChildrenWaitable();

// The suspend key (Ctrl+Z) stops neither this process nor what it starts from here on: for a
// run started from a shell's start-up file, which would go on with the run stopped behind it.
void IgnoreSuspendFromHereOn();

// Ends this process as killed by `signal`, with its default handling, so that whatever started
// it (a shell, a script, lxcmd) sees the program stopped by it and stops in its turn.
[[noreturn]] void EndAsKilledBy(int signal);

}  // namespace lumvex
