// One start of the program: the start time, the command line, and the one mode it hands the
// process to; the common "Exiting..." ending and the fatal report.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "store/exit_status.h"
#include "store/fatal_error.h"
#include "store/program_state.h"

namespace lumvex {

enum class Mode {
  kReentry,
  kHelp,
  kDueCheck,    // the quiet check, "--due"
  kVersion,     // "--version"
  kUsageError,  // any other tail that begins with "-"
  kSetup,
  kList,
  kForcedRun,
  kSingleItem,
  kDailyStart
};

// The one line that refuses a start because the run folder, or a data file in it, is not the
// user's own and writable by no one else; empty when they can be trusted.
std::string UntrustedFolderLine(RunFolder& folder);

// The program's arguments joined by single blanks, with leading blanks removed.
std::string CommandTailOf(int argc, const char* const* argv);
// The mode a command tail asks for, by the fixed order of tests (data files not considered).
Mode ChooseMode(std::string_view commandTail);

std::string HelpText();
// The line for a tail that begins with "-" and is no known option.
std::string UsageText(std::string_view commandTail);
// "Error 53  at pgm-ctr: 110 ": the error number and the failing step, each between blanks.
std::string FatalReportLine(const FatalError& error);

// True when the data files are in step. Otherwise shows the out-of-step message where the
// header left the cursor, waits 3 seconds and returns false: the caller then opens the setup
// editor.
bool CheckDataFilesInSync(ProgramState& state);

void ExitSequence(ProgramState& state);

// Runs one start and returns the process's exit status.
int RunProgram(Platform& platform, RunFolder& folder, const std::string& commandTail);

}  // namespace lumvex
