// Runs the real program for the starts that need no screen of their own: the help text and the
// fatal report when the data files are missing or cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <regex>

#include "support/pty_terminal.h"
#include "support/text_pieces.h"

namespace lumvex::e2e {
namespace {

using testing::Padded;

const char* const kHelpLines[] = {
    "Lumvex",
    "Accepted Parameters:",
    "     /S    Setup/Edit",
    "     /L    List",
    "     /F    Force All",
    "     /#    Run Specified Item #",
    "     --due      Quiet Check: Exit Status 0 New Run Day, 1 Items Open,",
    "                3 Nothing To Do, 4 Data Files Missing Or Bad",
    "     --version  Show Version",
    "     --help     Show This Text",
};
constexpr int kHelpLineCount = static_cast<int>(std::size(kHelpLines));

struct HelpCase {
  const char* name;
  const char* tail;
  friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }
};

class HelpText : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpText, PrintsTheSixLinesAndTheOptionsAndEndsWithoutDataFiles) {
  // Given an empty folder and a help request, we should see exactly the six help lines and the
  // options from where the cursor stood, and a clean exit that touched no file and left no full
  // screen.
  TempFolder folder;
  PtyTerminal term;
  ASSERT_TRUE(term.Start(LumvexIn(folder, {GetParam().tail}))) << term.Error();
  ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();

  for (int line = 0; line < kHelpLineCount; ++line) {
    EXPECT_EQ(Padded(kHelpLines[line], 80), term.RowText(line + 1)) << "line " << line + 1;
  }
  for (int row = kHelpLineCount + 1; row <= 25; ++row) {
    EXPECT_EQ(std::string(80, ' '), term.RowText(row)) << "row " << row;
  }
  EXPECT_EQ(std::make_pair(kHelpLineCount + 1, 1), term.CursorPosition())
      << "the last line ends too";
  EXPECT_EQ("", RestoreProblems(term));
  EXPECT_EQ(std::string::npos, term.Output().find('\033'))
      << "the help text is plain output: no screen is set up, cleared or coloured";
  EXPECT_TRUE(folder.Names().empty()) << "the help text creates no file";
  if (HasFailure()) ADD_FAILURE() << term.ScreenDump();
}

INSTANTIATE_TEST_SUITE_P(Requests, HelpText,
                         ::testing::Values(HelpCase{"SlashQuestion", "/?"},
                                           HelpCase{"Question", "?"}, HelpCase{"SlashH", "/h"},
                                           HelpCase{"Word", "help"}, HelpCase{"SetupWithH", "/Sh"}),
                         [](const ::testing::TestParamInfo<HelpCase>& info) {
                           return std::string(info.param.name);
                         });

const std::string kRunRecordLine = "\"01-15-1995\",1111,32700,14400\r\n";

std::string ValidFirstFile() {
  return testing::FirstDataFileOfLines(kRunRecordLine, {"\"Backup\",\"L\",\"N\"\r\n"});
}

std::string ValidSecondFile() {
  return SecondDataFile({"echo hi"});
}

struct FatalCase {
  const char* name;
  std::optional<std::string> firstFile;
  std::optional<std::string> secondFile;
  int error;
  friend void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }
};

class FatalReport : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalReport, IsLeftReadableAndTheTerminalRestored) {
  // Given data files that cannot be loaded, a plain start should end with a non-zero status,
  // leave the error report readable on the restored terminal and change no file.
  const FatalCase& c = GetParam();
  TempFolder folder;
  if (c.firstFile) {
    ASSERT_TRUE(folder.Write("lumvex.d1", *c.firstFile));
  }
  if (c.secondFile) {
    ASSERT_TRUE(folder.Write("lumvex.d2", *c.secondFile));
  }
  std::vector<std::string> filesBefore = folder.Names();

  PtyTerminal term;
  ASSERT_TRUE(term.Start(LumvexIn(folder, {}))) << term.Error();
  ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.Exited()) << exit.Describe() << term.ScreenDump();
  EXPECT_NE(0, exit.code);

  // The report starts a line of its own; nothing follows its closing blank on that row.
  std::regex report("Error " + std::to_string(c.error) + "  at pgm-ctr: [0-9]+ +");
  int reportRows = 0;
  for (int row = 1; row <= term.Rows(); ++row) {
    if (std::regex_match(term.RowText(row), report)) ++reportRows;
  }
  EXPECT_EQ(1, reportRows) << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));

  EXPECT_EQ(filesBefore, folder.Names()) << "nothing is saved on the way out";
  if (c.firstFile) {
    EXPECT_EQ(*c.firstFile, folder.Read("lumvex.d1"));
  }
  if (c.secondFile) {
    EXPECT_EQ(*c.secondFile, folder.Read("lumvex.d2"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, FatalReport,
    ::testing::Values(FatalCase{"NoneThere", std::nullopt, std::nullopt, 53},
                      FatalCase{"SecondMissing", ValidFirstFile(), std::nullopt, 53},
                      FatalCase{"FirstMissing", std::nullopt, ValidSecondFile(), 53},
                      FatalCase{"FirstEndsAfterRunRecord", kRunRecordLine, ValidSecondFile(), 62}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvex::e2e
