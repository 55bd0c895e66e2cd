// A start from a shell's start-up file: the check, then the launcher when it says so.
#include "app/shell_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/direct_start.h"
#include "app/due_check.h"
#include "platform/file_lookup.h"
#include "platform/file_steps.h"
#include "platform/processes.h"
#include "platform/run_lock.h"

namespace lumvex {

bool StartUpRunsChain(lxcmd::StartUpKind kind, int dueStatus, bool inMultiplexer) {
  if (dueStatus == kDueNewRunDay) return true;
  return dueStatus == kDueOpenItems && kind == lxcmd::StartUpKind::kLogin && !inMultiplexer;
}

bool InTerminalMultiplexer(const char* tmux, const char* sty) {
  return (tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0');
}

int RunFromStartUpFile(const lxcmd::LxcmdCommand& command, const char* argv0,
                       const std::function<std::unique_ptr<Platform>()>& makePlatform) {
  // Ctrl+Z would stop the run in the middle of the shell's start-up, which then goes on with
  // the run stopped behind it; ignored here, the ignore reaches lumvex and the item's command.
  IgnoreSuspendFromHereOn();
  const bool login = command.startUp == lxcmd::StartUpKind::kLogin;
  bool missing = false;
  if (const int error = EnterFolder(command.folder, missing); error != 0) {
    // No run folder (not made yet, or taken away): nothing to say at every shell start.
    if (!missing && login) {
      std::fprintf(stderr, "lxcmd: cannot enter the run folder %s: %s; nothing was started.\n",
                   command.folder.c_str(), std::strerror(error));
    }
    return 0;
  }
  int status = kDueNothing;
  {
    const std::unique_ptr<Platform> platform = makePlatform();
    RunFolder folder(SystemFileSteps(), SystemRunLock(), ".");
    const DueAnswer answer = AnswerDue(*platform, folder);
    if (!answer.line.empty() && (login || !answer.cannotSave)) platform->ReportFatal(answer.line);
    status = answer.status;
  }
  if (!StartUpRunsChain(command.startUp, status,
                        InTerminalMultiplexer(std::getenv("TMUX"), std::getenv("STY")))) {
    return 0;
  }
  // The launcher starts lumvex by name: the one beside this lxcmd, whatever PATH the shell has.
  PutOwnFolderFirstOnPath(argv0);
  lxcmd::LxcmdCommand chain;
  chain.action = lxcmd::LxcmdAction::kRunBatch;
  chain.ifFree = true;
  chain.batchFile = kLauncherFile;
  return lxcmd::RunLxcmd(chain);
}

}  // namespace lumvex
