// The lxcmd program: runs a batch file (the Lumvex launcher and the hand-off files it starts)
// as one process, with the file's own arguments after its name, one run at a time per folder.
#include "lxcmd/lxcmd_main.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lxcmd/chain_summary.h"
#include "lxcmd/interpreter.h"
#include "lxcmd/run_lock.h"
#include "platform/file_lookup.h"
#include "platform/processes.h"
#include "platform/saved_terminal.h"
#include "store/exit_status.h"

#ifndef LXCMD_VERSION
#define LXCMD_VERSION "unknown"
#endif

namespace lxcmd {
namespace {

// The statuses it names are the table's, so the text cannot drift from what lxcmd returns.
std::string UsageText() {
  const std::string goingOn = std::to_string(lumvex::kExitRunGoingOn);
  return "Usage: lxcmd [--if-free] FILE[.bat] [ARGUMENTS...]\n"
         "  or:  lxcmd --start-up=login|tab FOLDER\n"
         "Runs a batch file: the Lumvex launcher lx.bat and the hand-off files it starts.\n"
         "Start the daily run as \"lxcmd lx.bat\" in the folder that holds lumvex.d1 and "
         "lumvex.d2.\n"
         "\n"
         "  --if-free          when a run is already going on in this folder, end at once with\n"
         "                     status " +
         goingOn +
         ", printing nothing and writing nothing to lumvex.log\n"
         "  --start-up=KIND    the start from a shell's start-up file: the quiet check in FOLDER,\n"
         "                     then lx.bat there (as --if-free) when there is something new; "
         "login:\n"
         "                     a new run day or items still open, tab: a new run day only. Ctrl+Z\n"
         "                     is ignored; a missing FOLDER is no error\n"
         "  --help             show this text and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Exit status: the last error level; " +
         std::to_string(lumvex::kExitBadRequest) +
         " when lxcmd had to stop or its command line is wrong;\n" + goingOn +
         " when a run is already going on in this folder; killed by SIGINT (" +
         std::to_string(lumvex::ExitStatusAfterSignal(SIGINT)) +
         " in the shell)\nafter Ctrl+C. --start-up: 0 when it started nothing.\n";
}

int WriteAndExit(const std::string& text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

LxcmdCommand UsageError(std::string error) {
  LxcmdCommand command;
  command.action = LxcmdAction::kUsageError;
  command.error = std::move(error);
  return command;
}

// Ends as a shell script ends after Ctrl+C: killed by SIGINT, so that whatever started lxcmd
// sees the interrupt and stops as well.
[[noreturn]] void EndAsInterrupted() {
  std::fflush(nullptr);
  lumvex::EndAsKilledBy(SIGINT);
}

int RunBatchFile(const LxcmdCommand& command) {
  // A child must stay waitable even when lxcmd was started with SIGCHLD ignored.
  lumvex::KeepChildrenWaitable();
  try {
    BatchSession session;
    int error = 0;
    std::optional<std::string> cwd = lumvex::CurrentFolder(error);
    if (!cwd) {
      std::fprintf(stderr, "lxcmd: cannot read the current folder: %s\n", std::strerror(error));
      return lumvex::kExitBadRequest;
    }
    session.cwd = std::move(*cwd);
    if (!RunFolderTrusted(session)) return lumvex::kExitBadRequest;

    // Several starters may fire together (a timer, a new tab, a login): with --if-free all but
    // the one that gets the lock stay silent.
    const lumvex::TakenRunLock lock = TakeRunLock();
    if (lock.state == RunLockState::kHeldElsewhere) {
      if (command.ifFree) return lumvex::kExitRunGoingOn;
      std::fwrite(kRunRefusedMessage.data(), 1, kRunRefusedMessage.size(), stderr);
      RecordRefusedStart();
      return lumvex::kExitRunGoingOn;
    }
    session.runLockFd = lock.handle;
    const lumvex::SavedTerminal terminal = lumvex::SaveTerminalModes();
    session.terminal = &terminal;

    BatchResult result = RunBatchAndSummarise(session, command.batchFile, command.args);
    if (result.end == BatchEnd::kInterrupted) EndAsInterrupted();
    return result.exitStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lxcmd: %s\n", e.what());
    return lumvex::kExitBadRequest;
  }
}

}  // namespace

LxcmdCommand ParseLxcmdCommandLine(int argc, char** argv) {
  LxcmdCommand command;
  bool startUp = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the batch file (a lone "-" too)
    if (arg == "--help") {
      command.action = LxcmdAction::kHelp;
      return command;
    }
    if (arg == "--version") {
      command.action = LxcmdAction::kVersion;
      return command;
    }
    if (arg == "--if-free") {
      command.ifFree = true;
      continue;
    }
    const std::string_view startUpName = kStartUpOption;
    if (arg.substr(0, startUpName.size()) == startUpName &&
        (arg.size() == startUpName.size() || arg[startUpName.size()] == '=')) {
      std::string_view kind;
      if (arg.size() > startUpName.size()) {
        kind = arg.substr(startUpName.size() + 1);
      } else if (i + 1 < argc) {
        kind = argv[++i];
      } else {
        return UsageError("option '--start-up' requires an argument");
      }
      if (kind == kStartUpLogin) {
        command.startUp = StartUpKind::kLogin;
      } else if (kind == kStartUpTab) {
        command.startUp = StartUpKind::kTab;
      } else {
        return UsageError("invalid argument '" + std::string(kind) +
                          "' for '--start-up' (valid: 'login', 'tab')");
      }
      startUp = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::string_view name = arg.substr(0, arg.find('='));
      if (name == "--help" || name == "--version" || name == "--if-free") {
        return UsageError("option '" + std::string(name) + "' doesn't allow an argument");
      }
      return UsageError("unrecognized option '" + std::string(arg) + "'");
    }
    return UsageError("invalid option -- '" + std::string(1, arg[1]) + "'");
  }
  if (startUp) {
    if (i >= argc) return UsageError("missing folder operand after '--start-up'");
    if (i + 1 < argc) return UsageError("extra operand '" + std::string(argv[i + 1]) + "'");
    command.action = LxcmdAction::kStartUp;
    command.folder = argv[i];
    return command;
  }
  if (i >= argc) return UsageError("missing batch file operand");
  command.action = LxcmdAction::kRunBatch;
  command.batchFile = argv[i];
  command.args.assign(argv + i + 1, argv + argc);
  return command;
}

int RunLxcmd(const LxcmdCommand& command) {
  switch (command.action) {
    case LxcmdAction::kHelp:
      return WriteAndExit(UsageText());
    case LxcmdAction::kVersion:
      return WriteAndExit("lxcmd (Lumvex) " LXCMD_VERSION "\n");
    case LxcmdAction::kRunBatch:
      return RunBatchFile(command);
    case LxcmdAction::kStartUp:  // the program's entry runs it; reaching here is a usage slip
    case LxcmdAction::kUsageError:
      break;
  }
  const std::string error =
      command.action == LxcmdAction::kUsageError ? command.error : "--start-up is not run here";
  std::fprintf(stderr, "lxcmd: %s\nTry 'lxcmd --help' for more information.\n", error.c_str());
  return lumvex::kExitBadRequest;
}

}  // namespace lxcmd
