// Data files edited by hand: an edit of data file 1 while a start counts down must survive the
// start's save, and files written with LF line ends read as the program's own. The real binary
// in a pty, the files written from outside as an editor or a script would.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "reliability/reliability_support.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;

// A run record from long ago, so that the plain daily start opens a new run day and offers
// item 1 with its countdown.
std::string Original() {
  return FirstFileText("01-01-1992", 1, 0, 0, {{"Backup", "L", "D"}, {"Mail", "L", "D"}});
}
const std::string kCommands = SecondDataFile({"echo backup", "echo mail"});

enum class EditBy { kWritingInPlace, kRenamingANewFile };
enum class Then { kKeyCancels, kCountdownRunsOut };

struct HandEditCase {
  const char* name;
  std::string edited;
  EditBy how;
  Then then;
  friend void PrintTo(const HandEditCase& c, std::ostream* os) { *os << c.name; }
};

// The row that shows the fatal report, or 0.
int ReportRow(const PtyTerminal& term, const std::string& report) {
  const std::regex pattern(report + " *");
  for (int row = 1; row <= term.Rows(); ++row) {
    if (std::regex_match(term.RowText(row), pattern)) return row;
  }
  return 0;
}

class HandEdit : public ::testing::TestWithParam<HandEditCase> {};

TEST_P(HandEdit, SurvivesAndTheStartEndsWithTheReport) {
  // Given data file 1 edited while item 1 counts down, we should find the edit intact after the
  // start, data file 2 as it was, no batch file, and the report of the refused save.
  const HandEditCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, Original()));
  ASSERT_TRUE(folder.Write(kFile2, kCommands));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {}))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)"))
      << term.ScreenDump();
  if (c.how == EditBy::kWritingInPlace) {
    ASSERT_TRUE(folder.Write(kFile1, c.edited));
  } else {
    ASSERT_TRUE(folder.Write("lumvex.d1.new", c.edited));
    ASSERT_EQ(0, std::rename((folder.Path() / "lumvex.d1.new").c_str(),
                             (folder.Path() / kFile1).c_str()));
  }
  if (c.then == Then::kKeyCancels) {
    // A key typed the moment the countdown begins can be thrown away as typed ahead: type again.
    for (int i = 0; i < 5 && term.SendKeys("x"); ++i) {
      if (term.WaitFor([&] { return term.Exit().has_value(); }, 1500ms)) break;
    }
  }
  const ExitResult exit = term.WaitForExit(20s);
  ASSERT_TRUE(exit.ExitedWith(1)) << exit.Describe() << term.ScreenDump();
  EXPECT_NE(0, ReportRow(term, "Error 75  at pgm-ctr: 315 ")) << term.ScreenDump();
  EXPECT_EQ("", e2e::RestoreProblems(term));
  EXPECT_EQ(Shown(c.edited), Shown(folder.Read(kFile1)));
  EXPECT_EQ(Shown(kCommands), Shown(folder.Read(kFile2)));
  EXPECT_FALSE(folder.Exists(kHandOff));
  EXPECT_EQ(std::vector<std::string>{}, NamesBesides(folder, {kFile1, kFile2, "lumvex.log"}));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, HandEdit,
    ::testing::Values(
        // The same length as before, made within the same second: only the content tells.
        HandEditCase{
            "SameSizeInPlaceThenAKey",
            FirstFileText("01-01-1992", 1, 0, 0, {{"Backuq", "L", "D"}, {"Mail", "L", "D"}}),
            EditBy::kWritingInPlace, Then::kKeyCancels},
        // Item 2 deleted by an editor that writes a new file and renames it over the old one;
        // the countdown runs out into the hand-off.
        HandEditCase{"ItemDeletedByRenameThenTheCountdownRunsOut",
                     FirstFileText("01-01-1992", 1, 0, 0, {{"Backup", "L", "D"}}),
                     EditBy::kRenamingANewFile, Then::kCountdownRunsOut}),
    [](const ::testing::TestParamInfo<HandEditCase>& info) {
      return std::string(info.param.name);
    });

TEST(HandWrittenFiles, LfLineEndsReadAsCrLfAndTheSaveWritesCrLf) {
  // Given a pair written with LF line ends (and a hand-written unquoted name), we should see the
  // items in their places, and a cancel should save data file 1 with CR LF line ends.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1,
                           "\"06-14-2024\",11854,36000,14400\nBackup,L,N\n\"Mail\",\"M\",\"N\"\n"
                           "\"\",\"\",\"\"\n"));
  ASSERT_TRUE(folder.Write(kFile2, "\"echo backup\"\necho mail\n\"\"\n"));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/1"}))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)"))
      << term.ScreenDump();
  EXPECT_EQ("Mail", term.Text(7, 4, 4)) << term.ScreenDump();
  EXPECT_EQ("M", term.Text(7, 66, 1)) << term.ScreenDump();
  for (int i = 0; i < 5 && term.SendKeys("x"); ++i) {
    if (term.WaitFor([&] { return term.Exit().has_value(); }, 1500ms)) break;
  }
  const ExitResult exit = term.WaitForExit(15s);
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  const std::optional<std::string> saved = folder.Read(kFile1);
  ASSERT_TRUE(saved.has_value());
  const size_t slots = saved->find(",14400\r\n");
  ASSERT_NE(std::string::npos, slots) << Shown(saved);
  const std::string expectedSlots =
      "\"Backup\",\"L\",\"D\"\r\n\"Mail\",\"M\",\"N\"\r\n" + testing::EmptySlotLines(8);
  EXPECT_EQ(Shown(expectedSlots), Shown(saved->substr(slots + 8)));
}

}  // namespace
}  // namespace lumvex::reliability
