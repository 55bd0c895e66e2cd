// Runs the real program in list mode on a real terminal and checks the screen it draws, the key
// that ends it and the state it leaves the terminal in.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"
#include "support/text_pieces.h"

namespace lumvex::e2e {
namespace {

using testing::Repeat;

// Colours as the terminal shows them: yellow 11, blue 4, cyan 6, light grey 7, red 1, and the
// heading colour shown bright white (15) through its palette entry.
constexpr int kBlack = 0, kRed = 1, kBlue = 4, kCyan = 6, kGrey = 7, kYellow = 11, kWhite = 15;

struct Span {
  int row;
  int col;
  std::string text;
  int fg;
  int bg;
};

std::vector<Span> ListScreen() {
  const std::string blanks76(76, ' ');
  return {
      {1, 1, std::string(36, ' '), kAnyColour, kBlue},
      {1, 37, "LUMVEX", kYellow, kBlue},
      {1, 43, std::string(38, ' '), kAnyColour, kBlue},
      {2, 1, std::string(25, ' '), kAnyColour, kCyan},
      {2, 26, "Last Run: 01-15-1995 at 9:05", kBlack, kCyan},
      {2, 54, std::string(27, ' '), kAnyColour, kCyan},
      {3, 3, "NAME", kWhite, kGrey},
      {3, 26, "Cut Off Time ", kBlack, kGrey},
      {3, 39, "4", kBlack, kGrey},
      {3, 42, "hrs.", kBlack, kGrey},
      {3, 47, "0", kBlack, kGrey},
      {3, 50, " mins.", kBlack, kGrey},
      {3, 63, "PRIORITY  STATUS", kWhite, kGrey},
      {4, 2, "╔" + Repeat("═", 76) + "╗", kWhite, kGrey},
      {5, 1, " ", kAnyColour, kGrey},
      {5, 2, "║", kWhite, kGrey},
      {5, 4, "Backup", kBlack, kGrey},
      {5, 66, "L", kBlack, kGrey},
      {5, 75, "N", kBlack, kGrey},
      {5, 79, "║", kWhite, kGrey},
      {5, 80, " ", kAnyColour, kGrey},
      // The command centred in its separator row: (76 - 7) / 2 = 34 lines on the left, 35 right.
      {6, 2, "╠", kWhite, kGrey},
      {6, 3, Repeat("═", 34), kWhite, kGrey},
      {6, 37, "echo hi", kBlue, kGrey},
      {6, 44, Repeat("═", 35), kWhite, kGrey},
      {6, 79, "╣", kWhite, kGrey},
      {7, 2, "║", kWhite, kGrey},
      {7, 3, blanks76, kAnyColour, kGrey},
      {7, 79, "║", kWhite, kGrey},
      {8, 2, "╠" + Repeat("═", 76) + "╣", kWhite, kGrey},
      {23, 2, "║", kWhite, kGrey},
      {23, 79, "║", kWhite, kGrey},
      {24, 2, "╚" + Repeat("═", 76) + "╝", kWhite, kGrey},
      {25, 1, std::string(80, ' '), kAnyColour, kBlue},
  };
}

std::string FirstFile() {
  return FirstDataFile("\"01-15-1995\",1111,32700,14400", {{"Backup", "L", "N"}});
}

std::string SecondFile() {
  return SecondDataFile({"echo hi"});
}

TEST(ListMode, ShowsTheItemsAndEndsOnAnExtendedKey) {
  // Given one item and its command, we should see the list screen in its colours, and an
  // arrow key should end it through "Exiting..." with the terminal restored, the user's
  // palette never touched and the data files unchanged.
  TempFolder folder;
  ASSERT_TRUE(folder.Write("lumvex.d1", FirstFile()));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondFile()));

  PtyTerminal term;
  ASSERT_TRUE(term.Start(LumvexIn(folder, {"/L"}))) << term.Error();
  ASSERT_TRUE(term.WaitForText(3, 50, " mins.")) << term.ScreenDump();
  // The frame may reach the terminal in more than one read: each span is waited for.
  std::string problems;
  for (const Span& span : ListScreen()) {
    problems += term.WaitForSpan(span.row, span.col, span.text, span.fg, span.bg);
  }
  EXPECT_TRUE(problems.empty()) << problems << term.ScreenDump();

  ASSERT_TRUE(term.SendKeys("\033[A"));
  ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...")) << term.ScreenDump();
  std::string exiting = term.CheckSpan(25, 71, "Exiting...", kYellow, kRed);
  EXPECT_TRUE(exiting.empty()) << exiting;
  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));

  EXPECT_EQ(std::string::npos, term.Output().find("\033]")) << "no operating system command";
  EXPECT_EQ(std::string::npos, term.Output().find("\xc2\x9d")) << "nor its one-character form";
  EXPECT_EQ((std::vector<std::string>{"lumvex.d1", "lumvex.d2"}), folder.Names());
  EXPECT_EQ(FirstFile(), folder.Read("lumvex.d1"));
  EXPECT_EQ(SecondFile(), folder.Read("lumvex.d2"));
}

}  // namespace
}  // namespace lumvex::e2e
