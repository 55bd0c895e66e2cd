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

namespace {

// The statuses it names are the table's, so the text cannot drift from what lxcmd returns.
std::string UsageText() {
  const std::string goingOn = std::to_string(lumvex::kExitRunGoingOn);
  return "Usage: lxcmd [--if-free] FILE[.bat] [ARGUMENTS...]\n"
         "Runs a batch file: the Lumvex launcher lx.bat and the hand-off files it starts.\n"
         "Start the daily run as \"lxcmd lx.bat\" in the folder that holds lumvex.d1 and "
         "lumvex.d2.\n"
         "\n"
         "  --if-free  when a run is already going on in this folder, end at once with\n"
         "             status " +
         goingOn +
         ", printing nothing and writing nothing to lumvex.log\n"
         "  --help     show this text and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Exit status: the last error level; " +
         std::to_string(lumvex::kExitBadRequest) + " when lxcmd had to stop; " + goingOn +
         " when a run is already\n"
         "going on in this folder; killed by SIGINT (" +
         std::to_string(lumvex::ExitStatusAfterSignal(SIGINT)) + " in the shell) after Ctrl+C.\n";
}

int WriteAndExit(const std::string& text) {
  return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

// Ends as a shell script ends after Ctrl+C: killed by SIGINT, so that whatever started lxcmd
// sees the interrupt and stops as well.
[[noreturn]] void EndAsInterrupted() {
  std::fflush(nullptr);
  lumvex::EndAsKilledBy(SIGINT);
}

}  // namespace

namespace lxcmd {

int LxcmdMain(int argc, char** argv) {
  // Several starters may fire together (a timer, a new tab, a login): with --if-free all but
  // the one that gets the lock stay silent.
  const bool ifFree = argc >= 2 && std::strcmp(argv[1], "--if-free") == 0;
  if (ifFree) {
    --argc;
    ++argv;
  }
  if (argc < 2) {
    std::fputs("lxcmd: usage: lxcmd [--if-free] FILE.bat [ARGS...]\n", stderr);
    return lumvex::kExitBadRequest;
  }
  if (!ifFree && argc == 2 && std::strcmp(argv[1], "--help") == 0) return WriteAndExit(UsageText());
  if (!ifFree && argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return WriteAndExit("lxcmd (Lumvex) " LXCMD_VERSION "\n");
  }
  // A child must stay waitable even when lxcmd was started with SIGCHLD ignored.
  lumvex::KeepChildrenWaitable();
  try {
    lxcmd::BatchSession session;
    int error = 0;
    std::optional<std::string> cwd = lumvex::CurrentFolder(error);
    if (!cwd) {
      std::fprintf(stderr, "lxcmd: cannot read the current folder: %s\n", std::strerror(error));
      return lumvex::kExitBadRequest;
    }
    session.cwd = std::move(*cwd);
    if (!lxcmd::RunFolderTrusted(session)) return lumvex::kExitBadRequest;

    const lxcmd::RunLock lock = lxcmd::TakeRunLock();
    if (lock.state == lxcmd::RunLockState::kHeldElsewhere) {
      if (ifFree) return lumvex::kExitRunGoingOn;
      std::fwrite(lxcmd::kRunRefusedMessage.data(), 1, lxcmd::kRunRefusedMessage.size(), stderr);
      lxcmd::RecordRefusedStart();
      return lumvex::kExitRunGoingOn;
    }
    session.runLockFd = lock.fd;
    const lumvex::SavedTerminal terminal = lumvex::SaveTerminalModes();
    session.terminal = &terminal;

    std::vector<std::string> args(argv + 2, argv + argc);
    lxcmd::BatchResult result = lxcmd::RunBatchAndSummarise(session, argv[1], args);
    if (result.end == lxcmd::BatchEnd::kInterrupted) EndAsInterrupted();
    return result.exitStatus;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lxcmd: %s\n", e.what());
    return lumvex::kExitBadRequest;
  }
}

}  // namespace lxcmd
