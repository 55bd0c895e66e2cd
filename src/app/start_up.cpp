// Start-up and command dispatch.
#include "app/start_up.h"

#include <cmath>

#include "run/daily_gate.h"
#include "run/reentry.h"
#include "run/run_loop.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/number_text.h"
#include "ui/list_screens.h"
#include "ui/setup_editor.h"

namespace lumvex {
namespace {

bool HasAnyOf(std::string_view text, std::string_view chars) {
  return text.find_first_of(chars) != std::string_view::npos;
}

constexpr std::string_view kDigits = "1234567890";

bool IsBadItemNumber(float n) {
  return !(n >= 1 && n <= kSlotCount);
}

Ending StartSingleItem(ProgramState& state, const std::string& tail) {
  const float n = SingleItemNumber(tail);
  if (IsBadItemNumber(n)) {
    WriteLine(state.screen(), "Bad Parameter: " + tail);
    return Ending::kExitSequence;
  }
  Slot(state, n).status = "N";
  return RunLoop(state, n, n);
}

Ending Dispatch(ProgramState& state, const std::string& tail) {
  const Mode mode = ChooseMode(tail);
  if (mode == Mode::kReentry) return ResumeAfterItem(state, tail);
  if (mode == Mode::kHelp) {
    state.platform.WriteText(HelpText());
    return Ending::kPlainText;
  }
  LoadDataFiles(state);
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
    default:
      return DailyGate(state);
  }
}

}  // namespace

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
  if (tail == "/S" || tail == "/s") return Mode::kSetup;
  if (tail == "/L" || tail == "/l") return Mode::kList;
  if (tail == "/F" || tail == "/f") return Mode::kForcedRun;
  if (HasAnyOf(tail, "/") && HasAnyOf(tail, kDigits)) return Mode::kSingleItem;
  return Mode::kDailyStart;
}

float SingleItemNumber(std::string_view tail) {
  const auto first = tail.find_first_not_of('/');
  std::string_view rest = first == std::string_view::npos ? "" : tail.substr(first);
  const auto start = rest.find_first_not_of(" \t\n");
  rest = start == std::string_view::npos ? "" : rest.substr(start);
  return std::floor(ReadNumber(rest));
}

std::string HelpText() {
  return "Lumvex\n"
         "Accepted Parameters:\n"
         "     /S    Setup/Edit\n"
         "     /L    List\n"
         "     /F    Force All\n"
         "     /#    Run Specified Item #\n";
}

std::string FatalReportLine(const FatalError& error) {
  return "Error " + std::to_string(error.code) + "  at pgm-ctr: " + std::to_string(error.location) +
         " ";
}

void ExitSequence(ProgramState& state) {
  TextScreen& s = state.screen();
  SetColours(s, kYellow, kRed);
  WriteAt(s, 25, 71, "Exiting...");
  state.platform.Wait(1);
  SetColours(s, kLightGrey, kBlack);
  ClearScreen(s);
}

int RunProgram(Platform& platform, const std::string& commandTail) {
  ProgramState state(platform);
  try {
    TakeDateAndTime(state);
    const Ending ending = Dispatch(state, commandTail);
    if (ending == Ending::kExitSequence) ExitSequence(state);
    if (ending != Ending::kPlainText) platform.Present();
    platform.CheckStop();  // a stop during the last steps still ends as stopped
    return 0;
  } catch (const NeedsTerminal&) {
    platform.ReportFatal("Lumvex: the setup editor needs a terminal; nothing was changed.\n");
    return 1;
  } catch (const FatalError& error) {
    TextScreen& s = platform.screen;
    SetColours(s, kLightGrey, kBlack);
    const std::string line = FatalReportLine(error);
    LineEnd(s);
    Write(s, line);
    // The full screen goes when the terminal is restored, so the report also goes where it stays.
    platform.ReportFatal("\n" + line + "\n");
    return 1;
  }
}

}  // namespace lumvex
