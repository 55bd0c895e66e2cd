// Runs the real setup editor on a real terminal and drives it with the byte sequences a terminal
// sends for Tab, Enter, Backspace, Del, the arrows and Shift+Tab; checks the screen and the files.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"
#include "support/text_pieces.h"

namespace lumvex::e2e {
namespace {

using testing::Padded;
using testing::Repeat;

// Colours as the terminal shows them: blue 4, light grey 7, yellow 11, red 1.
constexpr int kBlack = 0, kRed = 1, kBlue = 4, kGrey = 7, kYellow = 11;
// The focus highlight is background colour 5 with its palette entry at bright white, which the
// terminal shows in its bright background set.
constexpr int kHighlight = 15;

constexpr const char* kRunRecord = "\"06-15-2024\",11855,32400,14400";
const char* const kNewCommand = "cp -r docs /tmp/bk; echo done";

class SetupEditor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Write("lumvex.d1", FirstDataFile(kRunRecord, {{"Backup", "L", "N"}})));
    ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"echo hi"})));
    ASSERT_TRUE(term.Start(LumvexIn(folder, {"/S"}))) << term.Error();
    // The whole first frame, down to the bottom border, before any key.
    ASSERT_TRUE(term.WaitForText(3, 50, "mins.")) << term.ScreenDump();
    ASSERT_TRUE(term.WaitForText(24, 2, "╚" + Repeat("═", 76) + "╝")) << term.ScreenDump();
  }

  // Types `keys` and waits until `text` stands at (row, col).
  void Type(const std::string& keys, int row, int col, const std::string& text) {
    ASSERT_TRUE(term.SendKeys(keys));
    ASSERT_TRUE(term.WaitForText(row, col, text))
        << "after typing the keys, expected \"" << text << "\" at " << row << "," << col
        << term.ScreenDump();
  }

  void ExpectSpan(int row, int col, const std::string& text, int fg, int bg) {
    EXPECT_EQ("", term.WaitForSpan(row, col, text, fg, bg)) << term.ScreenDump();
  }

  TempFolder folder;
  PtyTerminal term;
};

TEST_F(SetupEditor, TypesANewItemAndSavesBothFilesOnEsc) {
  // Given one item and a cut-off of 4:00, we should be able to set the cut-off to 6:30, fill
  // slot 2 with real key sequences (refused keys beeping), give slot 3 a name only, and on Esc
  // find both files rewritten with the two complete items, slot 3 dropped and named in a line
  // after the editor, the run record kept.
  ExpectSpan(3, 26, "Cut Off Time ", kBlack, kGrey);
  ExpectSpan(3, 39, "04", kBlack, kHighlight);
  ExpectSpan(3, 42, "hrs.", kBlack, kGrey);
  ExpectSpan(3, 47, "00", kBlack, kGrey);
  ExpectSpan(3, 50, "mins.", kBlack, kGrey);
  ExpectSpan(6, 37, "echo hi", kBlue, kGrey);

  // Shift+Tab from the hours wraps to slot 10's command, the bottom border; Tab wraps back.
  Type("\033[Z", 24, 3, std::string(76, ' '));
  ExpectSpan(24, 3, std::string(76, ' '), kBlue, kHighlight);
  Type("\t", 24, 3, Repeat("═", 76));

  // The cut-off: Backspace, a digit, a refused third digit; Right, Del, two digits.
  Type("\x7f", 3, 39, "0 ");
  Type("69", 3, 39, "06");
  Type("\033[C\033[3~", 3, 47, "  ");
  Type("30", 3, 47, "30");
  ExpectSpan(3, 39, "06", kBlack, kGrey);
  ExpectSpan(3, 47, "30", kBlack, kHighlight);
  EXPECT_EQ(1, term.BellCount()) << "the full hours field refused the 9";

  // Down, Enter, Tab, Tab: slot 1's command, shown from column 3 while it has the focus.
  Type("\033[B\r\t\t", 6, 3, Padded("echo hi", 76));
  ExpectSpan(6, 3, Padded("echo hi", 76), kBlue, kHighlight);

  // Slot 2's name, with a typing error put right and a refused double quote.
  Type("\tNightly bakc", 7, 4, "Nightly bakc");
  ExpectSpan(6, 3, Repeat("═", 34), kAnyColour, kGrey);
  ExpectSpan(6, 37, "echo hi", kBlue, kGrey);
  Type(std::string("\x7f\x7f") + "ckup\"", 7, 4, "Nightly backup ");
  // Keys typed while a refused one is still waiting would share its beep: wait for it.
  ASSERT_TRUE(term.WaitFor([&] { return term.BellCount() == 2; })) << "the double quote beeps";
  ExpectSpan(7, 4, Padded("Nightly backup", 58), kBlack, kHighlight);

  // Priority: "l" then "m" replaces it, "x" is refused; status "n"; the command.
  Type("\tlmx", 7, 66, "M");
  Type("\033[Cn", 7, 75, "N");
  Type(std::string("\033[B") + kNewCommand, 8, 3, kNewCommand);
  ExpectSpan(8, 3, Padded(kNewCommand, 76), kBlue, kHighlight);
  EXPECT_EQ(3, term.BellCount()) << "the double quote and the x were refused";

  // Slot 3 gets a name only; slot 2's command goes back to the centre, 23 lines on the left.
  Type("\tHalf done", 9, 4, "Half done");
  ExpectSpan(8, 3, Repeat("═", 23), kAnyColour, kGrey);
  ExpectSpan(8, 26, kNewCommand, kBlue, kGrey);
  ExpectSpan(8, 55, Repeat("═", 24), kAnyColour, kGrey);

  // Shift+Tab, Up, Left walk back to slot 2's priority; the command is centred again.
  Type("\033[Z", 8, 3, kNewCommand);
  Type("\033[A\033[D", 8, 26, kNewCommand);
  ExpectSpan(7, 66, "M", kBlack, kHighlight);
  ExpectSpan(7, 75, "N", kBlack, kGrey);
  ExpectSpan(1, 37, "LUMVEX", kYellow, kAnyColour);

  EXPECT_EQ(FirstDataFile(kRunRecord, {{"Backup", "L", "N"}}), folder.Read("lumvex.d1"))
      << "nothing is written before Esc";

  ASSERT_TRUE(term.SendKeys("\033"));
  ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...")) << term.ScreenDump();
  ExpectSpan(25, 71, "Exiting...", kYellow, kRed);
  EXPECT_EQ(Padded("", 60), term.Text(9, 4, 60)) << "the incomplete slot 3 is gone";
  ExpectSpan(8, 26, kNewCommand, kBlue, kGrey);
  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));
  EXPECT_EQ(3, term.BellCount());
  // The removal is said where it can still be read, on the normal screen.
  EXPECT_TRUE(term.WaitForTextAnywhere(
      "lumvex: removed item 3 \"Half done\" (empty: priority, status, command)."))
      << term.ScreenDump();

  EXPECT_EQ(FirstDataFile("\"06-15-2024\",11855,32400,23400",
                          {{"Backup", "L", "N"}, {"Nightly backup", "M", "N"}}),
            folder.Read("lumvex.d1"));
  EXPECT_EQ(SecondDataFile({"echo hi", kNewCommand}), folder.Read("lumvex.d2"));
  EXPECT_EQ((std::vector<std::string>{"lumvex.d1", "lumvex.d2"}), folder.Names());
}

}  // namespace
}  // namespace lumvex::e2e
