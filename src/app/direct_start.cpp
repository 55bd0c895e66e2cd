#include "app/direct_start.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/start_up.h"
#include "lxcmd/lxcmd_main.h"
#include "platform/folder_lock.h"

#ifndef LUMVEX_STARTER_DIR
#define LUMVEX_STARTER_DIR "/usr/local/share/lumvex"
#endif

namespace lumvex {

void PutOwnFolderFirstOnPath(const char* argv0) {
  const std::string_view self = argv0 != nullptr ? argv0 : "";
  const size_t slash = self.rfind('/');
  if (slash == std::string_view::npos) return;  // found on PATH already
  const std::string folder(self.substr(0, slash == 0 ? 1 : slash));
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) == nullptr) return;
  const char* path = std::getenv("PATH");
  const std::string value =
      path != nullptr && *path != '\0' ? std::string(resolved) + ":" + path : resolved;
  ::setenv("PATH", value.c_str(), 1);
}

DirectStart ChooseDirectStart(std::string_view tail, bool inChain, bool hasLauncher) {
  if (inChain) return DirectStart::kNone;
  switch (ChooseMode(tail)) {
    case Mode::kDailyStart:
    case Mode::kForcedRun:
    case Mode::kSingleItem:
      return hasLauncher ? DirectStart::kRunChain : DirectStart::kNoLauncher;
    default:
      return DirectStart::kNone;
  }
}

std::string NoLauncherLine() {
  return std::string("lumvex: there is no ") + kLauncherFile +
         " here to run the items with; start the daily run as \"lxcmd " + kLauncherFile +
         "\" in the run folder (copy " + kLauncherFile +
         " from " LUMVEX_STARTER_DIR " into it); nothing was changed.\n";
}

std::optional<int> RunDirectStart(int argc, char** argv) {
  // Inside the chain, and for the modes that hand nothing off, a start costs no more than this.
  if (std::getenv(kRunLockFdVariable) != nullptr) return std::nullopt;
  const std::string tail = CommandTailOf(argc, argv);
  if (ChooseDirectStart(tail, false, true) == DirectStart::kNone) return std::nullopt;
  struct stat info {};
  const bool hasLauncher = ::stat(kLauncherFile, &info) == 0 && S_ISREG(info.st_mode);
  if (ChooseDirectStart(tail, false, hasLauncher) == DirectStart::kNoLauncher) {
    const std::string line = NoLauncherLine();
    std::fwrite(line.data(), 1, line.size(), stderr);
    return kExitNoLauncher;
  }
  PutOwnFolderFirstOnPath(argc > 0 ? argv[0] : nullptr);
  lxcmd::LxcmdCommand chain;
  chain.action = lxcmd::LxcmdAction::kRunBatch;
  chain.batchFile = kLauncherFile;
  chain.args.assign(argv + 1, argv + argc);
  return lxcmd::RunLxcmd(chain);
}

}  // namespace lumvex
