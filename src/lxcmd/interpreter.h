// Runs a batch file line by line: the interpreter's own steps, batch files started by name
// (which take over) or by "call" (which come back), external command lines, and the command
// line of a Lumvex hand-off file as the shell command it is.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/saved_terminal.h"
#include "store/exit_status.h"

namespace lxcmd {

// Nesting of "call"; a batch file started by name replaces the current one and never nests.
inline constexpr std::size_t kMaxCallDepth = 64;

struct BatchSession {
  std::string cwd;  // absolute; "cd" changes it and every command starts in it
  bool echoOn = true;
  int errorLevel = 0;
  std::FILE* out = stdout;    // echoed lines and "echo" texts
  std::FILE* err = stderr;    // the interpreter's own messages
  std::size_t peakDepth = 0;  // deepest nesting of batch files seen
  // The run lock, handed only to the lines that start lumvex; -1: none.
  int runLockFd = -1;
  const lumvex::SavedTerminal* terminal = nullptr;  // put back after every program, when given
};

enum class BatchEnd {
  kFinished,  // the last batch file of the run ran to its end
  kStopped,   // the interpreter had to stop the run (see lumvex::kExitBadRequest)
  // Ctrl+C ended a program and so the run; lxcmd then ends as killed by SIGINT.
  kInterrupted,
};

struct BatchResult {
  BatchEnd end = BatchEnd::kStopped;
  int exitStatus = 0;  // the last error level capped to 0-255, or lumvex::kExitBadRequest
};

// False, with one line on the session's error stream, when the folder lxcmd starts in is not
// the user's own (or root's) or can be written by anyone else: nothing may be run from it then.
bool RunFolderTrusted(BatchSession& session);

// Runs the batch file name (found as given, regardless of case, or with ".bat" added) with
// args as %1 to %9; %0 is name. Returns after the last batch file of the run has ended.
BatchResult RunBatch(BatchSession& session, const std::string& name,
                     const std::vector<std::string>& args);

}  // namespace lxcmd
