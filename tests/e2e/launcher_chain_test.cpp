// Runs the daily start the way a login does, the batch interpreter on the shipped launcher in a
// real terminal, and follows one run pass across every process of the chain and later starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "support/pty_terminal.h"
#include "support/text_pieces.h"

namespace lumvex::e2e {
namespace {

using testing::Repeat;

// Colours as the terminal shows them: red 1, blue 4, light grey 7, yellow 11.
constexpr int kBlack = 0, kRed = 1, kBlue = 4, kGrey = 7, kYellow = 11;

constexpr const char* kHighNotice = " (High Priority! Item will run in 3 seconds.)";
constexpr const char* kCancelNotice = " (Press any key within 10 seconds to cancel.)";
constexpr const char* kSkipNotice = " (Press any key within 10 seconds to skip.)";

// Cut-off 4:00. The faked clock starts at the given moment when lxcmd starts, and the chain's
// lumvex starts share it (they run in copies of lxcmd), so a stamp is that moment plus the
// seconds the chain has taken so far: AtStart takes those back out.
constexpr const char* kLastRunYesterday = "\"06-14-2024\",11854,72000,14400";
constexpr const char* kStampAtNine = "\"06-15-2024\",11855,32400,14400";
constexpr const char* kStampAtHalfPastNine = "\"06-15-2024\",11855,34200,14400";

// The second item fails until the file it tests for is made.
const std::vector<std::string> kCommands = {"echo ok > done1.txt", "test -f fixed.txt",
                                            "echo low > low.txt", "echo medium > medium.txt"};

std::vector<SlotFields> Items(const std::string& s1, const std::string& s2, const std::string& s3,
                              const std::string& s4) {
  return {{"Write the done file", "H", s1},
          {"A command that fails", "H", s2},
          {"Low one", "L", s3},
          {"Medium one", "M", s4}};
}

// The data files as the first pass of the day leaves them: item 1 done, item 2 failed, item 3
// canceled, item 4 skipped.
// The first data file with the seconds of its stamp set back to `start` when they lie within
// two minutes after it; anything else is left for the comparison to show.
std::optional<std::string> AtStart(std::optional<std::string> file, int start) {
  if (!file) return file;
  const size_t first = file->find(',', file->find(',') + 1);
  const size_t last = file->find(',', first + 1);
  if (first == std::string::npos || last == std::string::npos) return file;
  const int seconds = std::atoi(file->substr(first + 1, last - first - 1).c_str());
  if (seconds >= start && seconds <= start + 120) {
    file->replace(first + 1, last - first - 1, std::to_string(start));
  }
  return file;
}

std::string FirstFileAfterFirstPass() {
  return FirstDataFile(kStampAtNine, Items("D", "R", "D", "N"));
}

void ExpectLineAt(PtyTerminal& term, int row, const std::string& text, int fg) {
  EXPECT_EQ("", term.WaitForSpan(row, 4, text, fg, kGrey)) << term.ScreenDump();
}

TEST(LauncherChain, OnePassRunsFailsCancelsAndSkipsThroughTheLauncher) {
  // Given four items, all done on the previous run day, and a daily start through the launcher,
  // we should see a new run day: item 1 runs its command and comes back "D"; item 2's command
  // fails, four beeps sound, it stays "R" and the pass goes on; a key cancels item 3 and another
  // skips item 4; the chain ends with "Exiting...", status 0, the statuses saved with this start's
  // stamp, no command of a stopped item run and the terminal restored.
  TempFolder folder;
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(
      folder.Write("lumvex.d1", FirstDataFile(kLastRunYesterday, Items("D", "D", "D", "D"))));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile(kCommands)));

  LaunchOptions options = LauncherIn(folder);
  if (!options.UseFaketime("@2024-06-15 09:00:00")) GTEST_SKIP() << "libfaketime not installed";
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();

  // Item 1: the new run day has set every status to "N".
  ASSERT_TRUE(term.WaitForText(6, 6, kHighNotice)) << term.ScreenDump();
  ExpectLineAt(term, 5, "Running Write the done file", kBlue);
  for (int row : {7, 9, 11}) {
    EXPECT_EQ("", term.WaitForSpan(row, 75, "N", kBlack, kGrey)) << "the reset, row " << row;
  }
  EXPECT_EQ("", term.CheckSpan(2, 26, "Last Run: 06-14-2024 at 20:00", kBlack, kAnyColour));

  // Item 2: the launcher ran item 1's command and the re-entry marked it done.
  ASSERT_TRUE(term.WaitForText(8, 6, kHighNotice)) << term.ScreenDump();
  ExpectLineAt(term, 7, "Running A command that fails", kBlue);
  EXPECT_EQ("", term.CheckSpan(5, 4, "Write the done file", kBlack, kGrey)) << term.ScreenDump();
  EXPECT_EQ("D", term.Text(5, 75, 1)) << term.ScreenDump();
  EXPECT_EQ("", term.CheckSpan(2, 26, "Last Run: 06-15-2024 at 9:00", kBlack, kAnyColour));
  std::optional<std::string> done = folder.Read("done1.txt");
  ASSERT_TRUE(done.has_value()) << "item 1's command ran";
  EXPECT_EQ(0u, done->rfind("ok", 0)) << *done;
  EXPECT_EQ(0, term.BellCount());

  // Item 3: the failure came back as four beeps, item 2 still "R".
  ASSERT_TRUE(term.WaitForText(10, 6, kCancelNotice)) << term.ScreenDump();
  ExpectLineAt(term, 9, "Running Low one", kBlue);
  EXPECT_EQ("R", term.Text(7, 75, 1)) << term.ScreenDump();
  EXPECT_EQ(4, term.BellCount());
  ASSERT_TRUE(TypeUntilText(term, "q", 10, 55, "Canceled")) << term.ScreenDump();
  EXPECT_EQ("", term.CheckSpan(10, 55, "Canceled", kYellow, kGrey));

  // Item 4.
  ASSERT_TRUE(term.WaitForText(12, 6, kSkipNotice)) << term.ScreenDump();
  ExpectLineAt(term, 11, "Running Medium one", kBlue);
  ASSERT_TRUE(TypeUntilText(term, "\r", 12, 55, "Skipped")) << term.ScreenDump();
  EXPECT_EQ("", term.CheckSpan(12, 55, "Skipped", kYellow, kGrey));

  ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...")) << term.ScreenDump();
  EXPECT_EQ("", term.CheckSpan(25, 71, "Exiting...", kYellow, kRed));
  std::string statuses;
  for (int row : {5, 7, 9, 11}) statuses += term.Text(row, 75, 1);
  EXPECT_EQ("DRDN", statuses) << term.ScreenDump();

  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));
  EXPECT_EQ(4, term.BellCount()) << "only the failed item beeps";

  EXPECT_EQ(FirstFileAfterFirstPass(), AtStart(folder.Read("lumvex.d1"), 32400));
  EXPECT_EQ(SecondDataFile(kCommands), folder.Read("lumvex.d2"));
  EXPECT_EQ(
      (std::vector<std::string>{"done1.txt", "lumvex.d1", "lumvex.d2", "lumvex.log", "lx.bat"}),
      folder.Names())
      << "no command of a stopped item ran, and the launcher removed the last hand-off file";
}

TEST(LauncherChain, LaterStartsOfTheSameRunDayOfferWhatIsOpenThenNothing) {
  // Given the files the first pass of the day left and the failing command's cause put right,
  // a start at 9:30 (same run day, cut-off 4:00) should pass over the done items silently, run
  // item 2 again and hand item 4 off when its countdown runs out, leaving every item "D"; a
  // start at 10:00 should then say "Nothing more to do today!" and change nothing.
  TempFolder folder;
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(folder.Write("lumvex.d1", FirstFileAfterFirstPass()));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile(kCommands)));
  ASSERT_TRUE(folder.Write("fixed.txt", ""));

  {
    LaunchOptions options = LauncherIn(folder);
    if (!options.UseFaketime("@2024-06-15 09:30:00")) GTEST_SKIP() << "libfaketime not installed";
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();

    ASSERT_TRUE(term.WaitForText(8, 6, kHighNotice)) << term.ScreenDump();
    ExpectLineAt(term, 7, "Running A command that fails", kBlue);
    EXPECT_EQ("", term.CheckSpan(5, 4, "Write the done file", kBlack, kGrey))
        << "a done item gets no running line";
    EXPECT_EQ(Repeat("═", 45), term.Text(6, 6, 45)) << "nor a notice" << term.ScreenDump();

    // Item 4's countdown runs out; item 3, done, is passed over.
    ASSERT_TRUE(term.WaitForText(12, 6, kSkipNotice)) << term.ScreenDump();
    ExpectLineAt(term, 11, "Running Medium one", kBlue);
    EXPECT_EQ("D", term.Text(7, 75, 1)) << "item 2 came back done" << term.ScreenDump();
    EXPECT_EQ("D", term.Text(9, 75, 1)) << term.ScreenDump();
    EXPECT_EQ("", term.CheckSpan(9, 4, "Low one", kBlack, kGrey)) << term.ScreenDump();
    EXPECT_EQ(Repeat("═", 45), term.Text(10, 6, 45)) << term.ScreenDump();

    ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...", std::chrono::seconds{30}))
        << term.ScreenDump();
    ExitResult exit = term.WaitForExit();
    EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
    EXPECT_EQ("", RestoreProblems(term));
    EXPECT_EQ(0, term.BellCount());
    EXPECT_EQ(std::string::npos, term.Output().find("Canceled"));
    EXPECT_EQ(std::string::npos, term.Output().find("Skipped"));
  }
  const std::string allDone = FirstDataFile(kStampAtHalfPastNine, Items("D", "D", "D", "D"));
  const std::optional<std::string> afterPass = folder.Read("lumvex.d1");
  EXPECT_EQ(allDone, AtStart(afterPass, 34200));
  std::optional<std::string> medium = folder.Read("medium.txt");
  ASSERT_TRUE(medium.has_value()) << "item 4 ran once its countdown was over";
  EXPECT_EQ(0u, medium->rfind("medium", 0)) << *medium;
  EXPECT_FALSE(folder.Exists("low.txt"));

  {
    LaunchOptions options = LauncherIn(folder);
    ASSERT_TRUE(options.UseFaketime("@2024-06-15 10:00:00"));
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();
    ASSERT_TRUE(term.WaitForText(12, 27, "Nothing more to do today!")) << term.ScreenDump();
    EXPECT_EQ("", term.CheckSpan(12, 27, "Nothing more to do today!", kBlack, kGrey));
    EXPECT_EQ("", term.CheckSpan(2, 26, "Last Run: 06-15-2024 at 9:30", kBlack, kAnyColour));
    ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...")) << term.ScreenDump();
    ExitResult exit = term.WaitForExit();
    EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
    EXPECT_EQ("", RestoreProblems(term));
    EXPECT_EQ(std::string::npos, term.Output().find("Running")) << "no item is offered";
  }
  EXPECT_EQ(afterPass, folder.Read("lumvex.d1")) << "nothing to do saves nothing";
  EXPECT_EQ(SecondDataFile(kCommands), folder.Read("lumvex.d2"));
  EXPECT_EQ((std::vector<std::string>{"fixed.txt", "lumvex.d1", "lumvex.d2", "lumvex.log", "lx.bat",
                                      "medium.txt"}),
            folder.Names());
}

TEST(LauncherChain, TheDemoFolderRunsTheStarterItemsToTheEnd) {
  // Given a folder made from the starter files, as the demo makes it, and the daily start at
  // noon, far from the starter's 04:00 cut-off (a chain that crossed it would open a new run
  // day half-way), we should see the title and the first countdown; stopping the low and medium
  // items by key and letting the high ones run, every starter item should be run or stopped,
  // the failing one beep four times and stay "R", and the chain end with "Exiting..." and 0.
  TempFolder folder;
  for (const char* name : {"lx.bat", "lumvex.d1", "lumvex.d2"}) {
    ASSERT_TRUE(folder.CopyIn(std::string(LUMVEX_DIST_DIR "/") + name)) << name;
  }
  const std::optional<std::string> commands = folder.Read("lumvex.d2");
  ASSERT_TRUE(commands.has_value());

  LaunchOptions options = LauncherIn(folder);
  if (!options.UseFaketime("@2024-06-15 12:00:00")) GTEST_SKIP() << "libfaketime not installed";
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForText(6, 6, kCancelNotice)) << term.ScreenDump();
  EXPECT_EQ("", term.CheckSpan(1, 37, "LUMVEX", kYellow, kBlue)) << term.ScreenDump();
  ExpectLineAt(term, 5, "Running Say good morning", kBlue);
  EXPECT_EQ("", term.CheckSpan(6, 6, kCancelNotice, kRed, kGrey));

  // Each starter item in turn: its notice, and the key that stops it and the word that shows
  // it stopped (none for the high ones, which run).
  struct Step {
    int item;
    const char* name;
    const char* notice;
    const char* key;
    const char* word;
    const char* shows = nullptr;
  };
  const Step steps[] = {
      {1, "Say good morning", kCancelNotice, " ", "Canceled"},
      {2, "Show the date and time", kSkipNotice, " ", "Skipped"},
      {3, "Free space in this folder", kHighNotice, nullptr, nullptr, "Free space in this folder:"},
      {4, "How long the machine has been up", kCancelNotice, "\033[B", "Canceled"},
      {5, "Look for a file that is not there", kHighNotice, nullptr, nullptr,
       "This fails on purpose:"},
      {6, "List the demo folder", kSkipNotice, "\t", "Skipped"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const int row = 2 * step.item + 3;
    ASSERT_TRUE(term.WaitForText(row + 1, 6, step.notice)) << term.ScreenDump();
    ExpectLineAt(term, row, std::string("Running ") + step.name, kBlue);
    if (step.key != nullptr) {
      ASSERT_TRUE(TypeUntilText(term, step.key, row + 1, 55, step.word)) << term.ScreenDump();
    } else {
      // A command that runs shows what it does on the screen, and stays there to be read.
      ASSERT_TRUE(term.WaitForTextAnywhere(step.shows)) << term.ScreenDump();
    }
  }

  ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...")) << term.ScreenDump();
  std::string statuses;
  for (int item = 1; item <= 6; ++item) statuses += term.Text(2 * item + 3, 75, 1);
  EXPECT_EQ("DNDDRN", statuses) << term.ScreenDump();
  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));
  EXPECT_EQ(4, term.BellCount()) << "the one failing command beeps four times";
  EXPECT_NE(std::string::npos, term.Output().find("Filesystem")) << "item 3's command ran";
  EXPECT_NE(std::string::npos, term.Output().find("no-such-file")) << "item 5's command ran";
  EXPECT_EQ(std::string::npos, term.Output().find("; sleep"))
      << "commands run as the shell runs them";

  std::optional<std::string> first = folder.Read("lumvex.d1");
  ASSERT_TRUE(first.has_value());
  const std::string runRecord = first->substr(0, first->find("\r\n"));
  EXPECT_TRUE(std::regex_match(runRecord, std::regex(R"("06-15-2024",11855,43\d\d\d,14400)")))
      << runRecord;
  EXPECT_EQ(FirstDataFile(runRecord, {{"Say good morning", "L", "D"},
                                      {"Show the date and time", "M", "N"},
                                      {"Free space in this folder", "H", "D"},
                                      {"How long the machine has been up", "L", "D"},
                                      {"Look for a file that is not there", "H", "R"},
                                      {"List the demo folder", "M", "N"}}),
            *first);
  EXPECT_EQ(commands, folder.Read("lumvex.d2"));
}

}  // namespace
}  // namespace lumvex::e2e
