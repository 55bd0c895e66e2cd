// Runs single-item starts of the real program on a real terminal at a fixed date and time: the
// hand-off of a high-priority item, and a countdown stopped by a key.
#include <gtest/gtest.h>

#include "support/pty_terminal.h"
#include "support/text_pieces.h"

namespace lumvex::e2e {
namespace {

using testing::Repeat;

// Colours as the terminal shows them: red 1, blue 4, cyan 6, light grey 7, yellow 11, and colour 5
// shown bright white (15) through its palette entry.
constexpr int kBlack = 0, kRed = 1, kBlue = 4, kCyan = 6, kGrey = 7, kYellow = 11, kWhite = 15;

// Every start in these tests begins at 15 June 2024, 9:00:00 (day 11855, second 32400), with the
// clock running on from there.
constexpr const char* kStartAt = "@2024-06-15 09:00:00";
constexpr const char* kStampAtStart = "\"06-15-2024\",11855,32400,14400";
constexpr const char* kEarlierRecord = "\"01-15-1995\",1111,32700,14400";

TEST(RunCycle, HighPriorityItemIsHandedOffToTheBatchFile) {
  // Given item 1 of high priority, already done, and a start with "/1", we should see its
  // running line and the 3-second notice, a key typed meanwhile should go unread, and the
  // process should end with the hand-off file written, item 1 "R" with this start's stamp,
  // item 2 untouched and the terminal restored.
  TempFolder folder;
  const std::string commands = SecondDataFile({"rsync -a src/ dst/", "echo two"});
  ASSERT_TRUE(folder.Write(
      "lumvex.d1", FirstDataFile(kEarlierRecord, {{"Nightly sync", "H", "D"}, {"Two", "L", "N"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", commands));

  LaunchOptions options = LumvexIn(folder, {"/1"});
  if (!options.UseFaketime(kStartAt)) GTEST_SKIP() << "libfaketime not installed";
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();

  ASSERT_TRUE(term.WaitForText(6, 6, " (High Priority! Item will run in 3 seconds.)"))
      << term.ScreenDump();
  std::string problems =
      term.WaitForSpan(6, 6, " (High Priority! Item will run in 3 seconds.)", kRed, kGrey) +
      term.WaitForSpan(5, 4, "Running Nightly sync", kBlue, kGrey) +
      term.WaitForSpan(1, 37, "LUMVEX", kYellow, kBlue) +
      term.WaitForSpan(2, 26, "Last Run: 01-15-1995 at 9:05", kBlack, kCyan) +
      term.WaitForSpan(7, 4, "Two", kBlack, kGrey) +
      term.WaitForSpan(8, 2, "╠" + Repeat("═", 76) + "╣", kWhite, kGrey);
  EXPECT_EQ("", problems) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("x"));

  ExitResult exit = term.WaitForExit();
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));
  EXPECT_EQ(std::string::npos, term.Output().find("Exiting..."))
      << "a hand-off ends without the common ending";

  EXPECT_EQ(
      "@echo off\r\nrsync -a src/ dst/\r\nif errorlevel=1 goto bad\r\nlx.bat +++1\r\n:bad\r\n"
      "lx.bat e+++1\r\n",
      folder.Read("lxshell.bat"));
  EXPECT_EQ(FirstDataFile(kStampAtStart, {{"Nightly sync", "H", "R"}, {"Two", "L", "N"}}),
            folder.Read("lumvex.d1"));
  EXPECT_EQ(commands, folder.Read("lumvex.d2")) << "a run never writes the commands";
  EXPECT_EQ((std::vector<std::string>{"lumvex.d1", "lumvex.d2", "lumvex.log", "lxshell.bat"}),
            folder.Names());
}

struct CountdownCase {
  const char* name;
  const char* priority;
  const char* notice;
  const char* word;
  const char* statusAfter;
  friend void PrintTo(const CountdownCase& c, std::ostream* os) { *os << c.name; }
};

class RunCycleCountdown : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(RunCycleCountdown, KeyStopsTheItemAndTheStartEnds) {
  // Given item 1 of low or medium priority and a start with "/1", a key during the countdown
  // should show the outcome word over the repaired frame line, save the new status with this
  // start's stamp, write no hand-off file and end through "Exiting..." with status 0.
  const CountdownCase& c = GetParam();
  TempFolder folder;
  const std::string commands = SecondDataFile({"rm -f downloads/*.tmp"});
  ASSERT_TRUE(folder.Write("lumvex.d1",
                           FirstDataFile(kEarlierRecord, {{"Tidy downloads", c.priority, "R"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", commands));

  LaunchOptions options = LumvexIn(folder, {"/1"});
  if (!options.UseFaketime(kStartAt)) GTEST_SKIP() << "libfaketime not installed";
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();

  ASSERT_TRUE(term.WaitForText(6, 6, c.notice)) << term.ScreenDump();
  std::string problems = term.WaitForSpan(6, 6, c.notice, kRed, kGrey) +
                         term.WaitForSpan(5, 4, "Running Tidy downloads", kBlue, kGrey);
  EXPECT_EQ("", problems) << term.ScreenDump();

  ASSERT_TRUE(TypeUntilText(term, " ", 6, 55, c.word)) << term.ScreenDump();
  ASSERT_TRUE(term.WaitForText(5, 75, c.statusAfter)) << term.ScreenDump();
  problems = term.WaitForSpan(6, 55, c.word, kYellow, kGrey) +
             term.WaitForSpan(6, 2, "╠" + Repeat("═", 52), kWhite, kGrey) +
             term.WaitForSpan(5, 4, "Tidy downloads", kBlack, kGrey) +
             term.WaitForSpan(5, 18, std::string(46, ' '), kAnyColour, kGrey) +
             term.WaitForSpan(5, 66, c.priority, kBlack, kGrey) +
             term.WaitForSpan(5, 75, c.statusAfter, kBlack, kGrey);
  EXPECT_EQ("", problems) << term.ScreenDump();

  ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...")) << term.ScreenDump();
  EXPECT_EQ("", term.CheckSpan(25, 71, "Exiting...", kYellow, kRed));
  EXPECT_EQ(c.word, term.Text(6, 55, static_cast<int>(std::string(c.word).size())))
      << "the word stays until the screen is cleared";
  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));

  EXPECT_EQ(FirstDataFile(kStampAtStart, {{"Tidy downloads", c.priority, c.statusAfter}}),
            folder.Read("lumvex.d1"));
  EXPECT_EQ(commands, folder.Read("lumvex.d2"));
  EXPECT_EQ((std::vector<std::string>{"lumvex.d1", "lumvex.d2", "lumvex.log"}), folder.Names())
      << "a stopped item is not handed off";
}

INSTANTIATE_TEST_SUITE_P(
    Priorities, RunCycleCountdown,
    ::testing::Values(CountdownCase{"LowIsCanceled", "L",
                                    " (Press any key within 10 seconds to cancel.)", "Canceled",
                                    "D"},
                      CountdownCase{"MediumIsSkipped", "M",
                                    " (Press any key within 10 seconds to skip.)", "Skipped", "N"}),
    [](const ::testing::TestParamInfo<CountdownCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace lumvex::e2e
