// Lines a person must read stand on the normal screen once the program has ended and the full
// screen is gone: a refused item number, the out-of-step notice.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

using namespace std::chrono_literals;

// Row of the normal screen that begins with `text`, or 0.
int RowStartingWith(const PtyTerminal& term, const std::string& text) {
  for (int row = 1; row <= term.Rows(); ++row) {
    if (term.RowText(row).rfind(text, 0) == 0) return row;
  }
  return 0;
}

TEST(ClosingLines, RefusedItemNumberStaysReadableAndEndsWithStatus2) {
  // Given an item number that names no item, we should leave "Bad Parameter: /11" on the
  // normal screen after the full screen is gone, and end with status 2.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(
      "lumvex.d1", FirstDataFile("\"06-15-2024\",11855,32400,14400", {{"Backup", "L", "N"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"echo backup"})));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(LumvexIn(folder, {"/11"}))) << term.Error();
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(2)) << exit.Describe();
  EXPECT_FALSE(term.AltScreen());
  EXPECT_NE(RowStartingWith(term, "Bad Parameter: /11"), 0) << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));
}

TEST(ClosingLines, OutOfStepNoticeStaysReadableAfterTheEditor) {
  // Given data files out of step, the notice shows for three seconds before the editor; after
  // Esc it should stand on the normal screen.
  TempFolder folder;
  ASSERT_TRUE(folder.Write("lumvex.d1", FirstDataFile("\"06-15-2024\",11855,32400,14400",
                                                      {{"Backup", "L", "N"}, {"Mail", "L", "N"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"echo backup"})));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(LumvexIn(folder, {""}))) << term.Error();
  ASSERT_TRUE(term.WaitForText(3, 50, "mins.", 15s)) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("\033"));
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_FALSE(term.AltScreen());
  EXPECT_NE(RowStartingWith(term, "Data files out of sync or corrupt. Running setup..."), 0)
      << term.ScreenDump();
}

}  // namespace
}  // namespace lumvex::e2e
