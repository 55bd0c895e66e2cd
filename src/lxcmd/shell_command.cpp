// Starts the programs of batch lines and of items: a plain command line directly, anything else
// through /bin/sh -c, in a given folder, on the inherited terminal; turns how it ended into an
// error level and puts the terminal's modes back afterwards.
#include "lxcmd/shell_command.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lxcmd/plain_command.h"

namespace lxcmd {
namespace {

ShellOutcome NotStarted(int error) {
  ShellOutcome outcome;
  outcome.startError = error;
  outcome.error = std::strerror(error);
  return outcome;
}

// Starts args[0] (looked up on PATH when searchPath) with args, waits for it to end.
ShellOutcome SpawnAndWait(std::vector<std::string> args, bool searchPath, const ChildSetup& setup) {
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) return NotStarted(EINVAL);
  }
  const lumvex::ProgramOutcome ended =
      lumvex::RunAndWait({std::move(args), searchPath, setup.cwd, setup.runLockFd});
  if (ended.end == lumvex::ProgramEnd::kNotStarted) return NotStarted(ended.error);
  if (ended.end == lumvex::ProgramEnd::kLost) {
    ShellOutcome outcome = NotStarted(ended.error);
    outcome.started = true;  // it ran; how it ended is unknown
    outcome.errorLevel = ErrorLevelOf(ended);
    return outcome;
  }
  if (setup.terminal != nullptr) lumvex::RestoreTerminalModes(*setup.terminal);
  ShellOutcome outcome;
  outcome.started = true;
  outcome.errorLevel = ErrorLevelOf(ended);
  outcome.interrupted =
      ended.interruptNoted && ended.end == lumvex::ProgramEnd::kKilled && ended.code == SIGINT;
  return outcome;
}

}  // namespace

int ErrorLevelOf(const lumvex::ProgramOutcome& outcome) {
  switch (outcome.end) {
    case lumvex::ProgramEnd::kExited:
      return outcome.code;
    case lumvex::ProgramEnd::kKilled:
      return 128 + outcome.code;
    case lumvex::ProgramEnd::kNotStarted:
    case lumvex::ProgramEnd::kLost:
      break;
  }
  return 1;
}

ShellOutcome RunShellCommand(const std::string& command, const ChildSetup& setup) {
  return SpawnAndWait(lumvex::ShellCommandArguments(command), false, setup);
}

bool StartsLumvex(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  std::string name;
  for (const char c : line.substr(first, line.find_first_of(" \t", first) - first)) {
    if (c != '\'' && c != '"') name.push_back(c);
  }
  const std::size_t slash = name.rfind('/');
  return std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1) == "lumvex";
}

ShellOutcome RunCommandLine(const std::string& line, const ChildSetup& setup) {
  ChildSetup forLine = setup;
  if (!StartsLumvex(line)) forLine.runLockFd = -1;
  if (std::optional<std::vector<std::string>> words = PlainCommandWords(line)) {
    ShellOutcome outcome = SpawnAndWait(std::move(*words), true, forLine);
    if (outcome.started) return outcome;
  }
  return RunShellCommand(line, forLine);
}

}  // namespace lxcmd
