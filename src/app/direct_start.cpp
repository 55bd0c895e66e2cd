/*
 * Decides whether a start should run the launcher's batch file within this process, and does so if
 * it should. Control enters at RunDirectStart, which returns nullopt to let the caller go on, or
 * an exit status once the start has been refused or run to its end. The cheap tests come first:
 * the chain, the mode, the launcher's presence, then the folder's ownership. Only after them is
 * PATH changed and the chain run.
 */
#include "app/direct_start.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/start_up.h"
#include "app/starter_folder.h"
#include "lxcmd/chain_summary.h"
#include "lxcmd/lxcmd_main.h"
#include "platform/environment.h"
#include "platform/file_lookup.h"
#include "platform/owner_check.h"
#include "platform/run_lock.h"
#include "run/single_item.h"
#include "store/data_files.h"
#include "store/exit_status.h"

namespace lumvex {

void PutOwnFolderFirstOnPath(const char* argv0) {
  const std::optional<std::string> folder = FolderOfStartedProgram(argv0);
  if (!folder) return;  // found on PATH already
  const char* path = std::getenv("PATH");
  // An unset or empty PATH gives the folder alone; a separator with nothing behind it would add an
  // empty entry, which POSIX systems read as the current folder.
  const std::string value =
      path != nullptr && *path != '\0' ? *folder + kPathListSeparator + path : *folder;
  SetEnvironmentValue("PATH", value);
}

DirectStart ChooseDirectStart(std::string_view tail, bool inChain, bool hasLauncher) {
  // This test must come before the mode: the program started by the launcher would otherwise run
  // the launcher again, without end.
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

std::string NoLauncherLine(const std::string& folder, bool hasDataFile1, bool hasDataFile2) {
  if (hasDataFile1 && hasDataFile2) {
    return std::string("lumvex: there is no ") + kLauncherFile + " in " + folder +
           " to run the items with; start the daily run as \"lxcmd " + kLauncherFile +
           "\" in the run folder (copy " + kLauncherFile + " from " + kStarterFolder +
           " into it); nothing was changed.\n";
  }
  const std::string copy = std::string("cp ") + kStarterFolder + "/lumvex.d? " + kStarterFolder +
                           "/" + kLauncherFile + " .";
  if (!hasDataFile1 && !hasDataFile2) {
    return std::string("lumvex: there is no ") + kLauncherFile + ", " + kDataFile1 + " or " +
           kDataFile2 + " in " + folder +
           "; to make a run folder, copy the starter files: " + copy + "; nothing was changed.\n";
  }
  // Exactly one data file exists here, since both and neither have returned above, so one flag
  // settles both names.
  const char* missing = hasDataFile1 ? kDataFile2 : kDataFile1;
  const char* partner = hasDataFile1 ? kDataFile1 : kDataFile2;
  return std::string("lumvex: there is no ") + kLauncherFile + " or " + missing + " in " + folder +
         " (" + partner + " is there); to start this folder afresh from the starter files, " +
         "replacing " + partner + ": " + copy + "; nothing was changed.\n";
}

namespace {

// The current folder by its absolute path, for a line that names it.
std::string CurrentFolderName() {
  int error = 0;
  return CurrentFolder(error).value_or(".");
}

}  // namespace

std::optional<int> RunDirectStart(int argc, char** argv) {
  // Inside the chain, and for the modes that hand nothing off, a start costs no more than this.
  if (StartedInsideRunChain()) return std::nullopt;
  const std::string tail = CommandTailOf(argc, argv);
  // Passing true for the launcher makes kNone depend on the mode alone, so other modes return
  // before any file is looked up.
  if (ChooseDirectStart(tail, false, true) == DirectStart::kNone) return std::nullopt;
  const bool hasLauncher = IsRegularFile(kLauncherFile);
  if (ChooseDirectStart(tail, false, hasLauncher) == DirectStart::kNoLauncher) {
    const std::string line =
        NoLauncherLine(CurrentFolderName(), IsRegularFile(kDataFile1), IsRegularFile(kDataFile2));
    std::fwrite(line.data(), 1, line.size(), stderr);
    return kExitFailed;
  }
  // The launcher of a folder that is not the user's own is never run.
  if (const auto distrust = CheckRunFolder(".", {kLauncherFile})) {
    const std::string line = "lumvex: " + DistrustText(*distrust) + "; nothing was done.\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return kExitFailed;
  }
  PutOwnFolderFirstOnPath(argc > 0 ? argv[0] : nullptr);
  lxcmd::LxcmdCommand chain;
  chain.action = lxcmd::LxcmdAction::kRunBatch;
  chain.batchFile = kLauncherFile;
  chain.args.assign(argv + 1, argv + argc);
  // What the chain appends to the history tells how the item of a single-item start ended.
  const lxcmd::HistoryMark mark = lxcmd::MarkHistory(".");
  // The history mark must be taken before this call, or this run's entries could not be told from
  // older ones.
  const int status = lxcmd::RunLxcmd(chain);
  // A nonzero chain status is passed on as it is. Only a 0 is looked into: if item 3 was asked for
  // and failed, 0 becomes 1.
  if (ChooseMode(tail) != Mode::kSingleItem || status != 0) return status;
  return lxcmd::ItemFailedInChain(lxcmd::ReadChainOutcomes(mark), SingleItemNumber(tail))
             ? kExitItemFailed
             : status;
}

}  // namespace lumvex
