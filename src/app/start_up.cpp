// Start-up and command dispatch.
#include "app/start_up.h"

#include "app/due_check.h"
#include "app/failure_reason.h"
#include "app/starter_folder.h"
#include "run/daily_gate.h"
#include "run/hand_off.h"
#include "run/reentry.h"
#include "run/single_item.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/run_history.h"
#include "ui/list_screens.h"
#include "ui/screen_layout.h"
#include "ui/setup_editor.h"

#ifndef LUMVEX_VERSION
#define LUMVEX_VERSION "unknown"
#endif

namespace lumvex {
namespace {

// Another run holds the folder's lock: this start changes nothing.
struct RunRefused {};

// The run folder or a data file in it is not the user's own: this start changes nothing.
struct FolderNotTrusted {
  std::string line;
};

constexpr const char* kRefusal =
    "lumvex: a run is already going on in this folder; nothing was changed.\n";
constexpr const char* kNoTerminalRefusal =
    "lumvex: the setup editor needs a terminal; nothing was changed.\n";
constexpr const char* kPlainTerminalRefusal =
    "lumvex: this terminal cannot show the full screen (TERM is unset or \"dumb\"), and the "
    "setup editor needs it; nothing was changed.\n";

bool HasAnyOf(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

constexpr std::string_view kDigits = "1234567890";

// Taken before anything that may save, once per start. Its holder alone may clear what killed
// saves left: no other save can be under way in the folder then.
void TakeRunLockOrRefuse(ProgramState& state) {
  RunFolder& folder = state.folder;
  const RunLockState lock = folder.TakeRunLock();
  if (lock == RunLockState::kHeldElsewhere) throw RunRefused{};
  if (lock == RunLockState::kHeld) {
    state.closingLines += folder.RemoveLeftoverTemporaries({kDataFile1, kDataFile2, kHandOffFile});
  }
}

Ending Dispatch(ProgramState& state, const std::string& tail) {
  const Mode mode = ChooseMode(tail);
  if (mode == Mode::kHelp) {
    state.platform.WriteText(HelpText());
    return Ending::kPlainText;
  }
  // Nothing in the folder is read, completed or run before it is known to be the user's own.
  if (std::string line = UntrustedFolderLine(state.folder); !line.empty()) {
    throw FolderNotTrusted{std::move(line)};
  }
  // Every mode that can save holds the run lock from the start; the list saves nothing unless
  // out-of-step data files send it on to the setup editor.
  // A save cut off half-way is completed first, also for the list: the lock's holder does it.
  const bool locked = mode != Mode::kList ||
                      state.folder.FindCutOffSave({kDataFile1, kDataFile2}) != CutOffSave::kNone;
  if (locked) TakeRunLockOrRefuse(state);
  if (mode == Mode::kReentry) return ResumeAfterItem(state, tail);
  LoadDataFiles(state);
  if (!locked && state.nameCount != state.commandCount) TakeRunLockOrRefuse(state);
  DrawHeader(state);
  if (!CheckDataFilesInSync(state)) return RunSetupEditor(state);
  switch (mode) {
    case Mode::kSetup:
      return RunSetupEditor(state);
    case Mode::kList:
      return ShowList(state);
    case Mode::kForcedRun:
      return StartNewRunDay(state);
    case Mode::kSingleItem:
      return StartSingleItem(state, tail);
    case Mode::kHelp:      // ended above, before the screen is set up
    case Mode::kDueCheck:  // these three end in RunProgram, before the clock is read
    case Mode::kVersion:
    case Mode::kUsageError:
    case Mode::kReentry:  // ended above: it loads the data files itself
    case Mode::kDailyStart:
      break;
  }
  return DailyGate(state);
}

// After "file not found" for a data file: how to make a run folder from the starter files. When
// the other file of the pair is here, the copy would replace it, and the line says so.
std::string FirstRunHelp(RunFolder& folder, const FatalError& error) {
  if (error.code != FileError::kFileNotFound) return "";
  std::string missing;
  std::string partner;
  if (error.location == kStepOpenDataFile1) {
    missing = kDataFile1;
    partner = kDataFile2;
  } else if (error.location == kStepOpenDataFile2) {
    missing = kDataFile2;
    partner = kDataFile1;
  } else {
    return "";
  }
  std::string bytes;
  const bool partnerHere = error.location == kStepOpenDataFile2 ||
                           folder.ReadFile(partner, bytes) != FileError::kFileNotFound;
  const std::string copy =
      std::string("cp ") + kStarterFolder + "/lumvex.d? " + kStarterFolder + "/lx.bat .";
  const std::string where = " is missing in " + folder.FolderName();
  if (!partnerHere) {
    return "lumvex: " + missing + where +
           "; to make a run folder, copy the starter files: " + copy + "\n";
  }
  return "lumvex: " + missing + where + " (" + partner +
         " is there); to start this folder afresh from the starter files, replacing " + partner +
         ": " + copy + "\n";
}

}  // namespace

std::string UntrustedFolderLine(RunFolder& folder) {
  const std::optional<Distrust> distrust = folder.CheckTrust({kDataFile1, kDataFile2});
  return distrust ? "lumvex: " + DistrustText(*distrust) + "; nothing was done.\n" : std::string();
}

std::string CommandTailOf(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(' ');
    tail.append(argv[i]);
  }
  const auto first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : tail.substr(first);
}

Mode ChooseMode(std::string_view tail) {
  if (IsReentry(tail)) return Mode::kReentry;
  if (HasAnyOf(tail, "hH?")) return Mode::kHelp;
  if (tail == kDueOption) return Mode::kDueCheck;
  if (tail == "--version") return Mode::kVersion;
  if (tail.starts_with('-')) return Mode::kUsageError;
  if (tail == "/S" || tail == "/s") return Mode::kSetup;
  if (tail == "/L" || tail == "/l") return Mode::kList;
  if (tail == "/F" || tail == "/f") return Mode::kForcedRun;
  if (HasAnyOf(tail, "/") && HasAnyOf(tail, kDigits)) return Mode::kSingleItem;
  return Mode::kDailyStart;
}

std::string HelpText() {
  // The six lines of the slash options, then the options that start no run.
  return "Lumvex\n"
         "Accepted Parameters:\n"
         "     /S    Setup/Edit\n"
         "     /L    List\n"
         "     /F    Force All\n"
         "     /#    Run Specified Item #\n"
         "     --due      Quiet Check: Exit Status 0 New Run Day, 1 Items Open,\n"
         "                3 Nothing To Do, 4 Data Files Missing Or Bad\n"
         "     --version  Show Version\n"
         "     --help     Show This Text\n";
}

std::string UsageText(std::string_view tail) {
  const size_t blank = tail.find(' ');
  const std::string word(tail.substr(0, blank));
  std::string problem;
  if (word == kDueOption || word == "--version") {
    // A known option with more after it: it takes no operand.
    problem = "extra operand \"" + std::string(tail.substr(blank + 1)) + "\" after " + word;
  } else {
    problem = "unknown option \"" + word + "\"";
  }
  return "lumvex: " + problem +
         "\nUsage: lumvex [/S | /L | /F | /# | --due | --version | --help]\n";
}

std::string FatalReportLine(const FatalError& error) {
  return "Error " + std::to_string(static_cast<int>(error.code)) +
         "  at pgm-ctr: " + std::to_string(static_cast<int>(error.location)) + " ";
}

bool CheckDataFilesInSync(ProgramState& state) {
  if (DataFilesInStep(state)) return true;
  constexpr const char* kNotice = "Data files out of sync or corrupt. Running setup...";
  WriteLine(state.screen(), kNotice);
  state.closingLines += std::string(kNotice) + "\n";
  WaitForReader(state.platform, 3);
  return false;
}

void ExitSequence(ProgramState& state) {
  TextScreen& s = state.screen();
  SetColours(s, kYellow, kRed);
  WriteAt(s, kExitingRow, kExitingColumn, "Exiting...");
  WaitForReader(state.platform, 1);
  SetColours(s, kLightGrey, kBlack);
  ClearScreen(s);
}

int RunProgram(Platform& platform, RunFolder& folder, const std::string& commandTail) {
  // The options that start no run end before the clock is read or any file is touched.
  switch (ChooseMode(commandTail)) {
    case Mode::kDueCheck:
      return CheckDue(platform, folder);
    case Mode::kVersion:
      platform.WriteText("lumvex (Lumvex) " LUMVEX_VERSION "\n");
      return 0;
    case Mode::kUsageError:
      platform.ReportFatal(UsageText(commandTail));
      return kExitBadRequest;
    default:
      break;
  }
  ProgramState state(platform, folder);
  // What a person must still read goes first, once the full screen is gone, on every way out.
  const auto closing = [&state](const std::string& more) {
    state.platform.ReportFatal(state.closingLines + more);
  };
  try {
    TakeDateAndTime(state);
    const Ending ending = Dispatch(state, commandTail);
    if (ending == Ending::kExitSequence) ExitSequence(state);
    // Every ending clears the screen last, and leaving the full screen hides that clear: the
    // cleared frame is not sent.
    // A stop during the last steps still ends as stopped; once a hand-off has written its
    // batch file it has begun, and it ends as a hand-off ends, so that the launcher's run of
    // the item agrees with the item's "R" and its "handed off" in the history.
    if (ending != Ending::kEnded) platform.CheckStop();
    if (!state.closingLines.empty()) closing("");
    return state.exitStatus;
  } catch (const RunRefused&) {
    closing(kRefusal);
    RecordEvent(state, kStartRefused);
    return kExitRunGoingOn;
  } catch (const FolderNotTrusted& refusal) {
    closing(refusal.line);
    return kExitFailed;
  } catch (const NeedsTerminal&) {
    // Asked before the report gives the terminal back.
    const bool plainTerminal = platform.KeyboardAvailable() && !platform.ShowsColours();
    closing(plainTerminal ? kPlainTerminalRefusal : kNoTerminalRefusal);
    return kExitFailed;
  } catch (const FatalError& error) {
    TextScreen& s = platform.screen;
    SetColours(s, kLightGrey, kBlack);
    const std::string line = FatalReportLine(error);
    LineEnd(s);
    Write(s, line);
    // The full screen goes when the terminal is restored, so the report also goes where it
    // stays, with the reason in plain words.
    std::string help = FirstRunHelp(folder, error);
    if (help.empty()) help = "lumvex: " + FailureReason(folder, error) + "\n";
    closing("\n" + line + "\n" + help);
    return kExitFailed;
  } catch (const StopRequest&) {
    if (!state.closingLines.empty()) closing("");
    throw;
  }
}

}  // namespace lumvex
