// Stop signals sent to the real binary in each of its waits and in the middle of a save: terminal
// restored, files whole, and an exit status that tells the process was stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <thread>

#include "reliability/reliability_support.h"
#include "store/run_folder.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;

// Where the signal arrives.
enum class Moment {
  kCountdown,    // a low item's countdown
  kHighNotice,   // the 3-second wait before a high item's hand-off
  kSetupEditor,  // the editor waiting for a key
  kListMode,     // the list waiting for a key
  kCancelSave,   // writing data file 1 after a key cancelled an item
  kHandOffSave,  // writing data file 1 on the way to a hand-off
  kSetupSave,    // writing the two files after Esc
};

struct SignalCase {
  std::string name;
  Moment moment;
  int signal;
  friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

bool Saves(Moment m) {
  return m == Moment::kCancelSave || m == Moment::kHandOffSave || m == Moment::kSetupSave;
}

std::string FirstFileFor(Moment m) {
  const bool high = m == Moment::kHighNotice || m == Moment::kHandOffSave;
  return FirstFileText(
      "06-14-2024", 11854, 36000, 14400,
      {{"Backup", high ? "H" : "L", "N"}, {"Mail", "M", m == Moment::kSetupSave ? "" : "N"}});
}

const std::string& Commands() {
  static const std::string text = SecondDataFile({"echo backup", "echo mail"});
  return text;
}

std::vector<std::string> ArgsFor(Moment m) {
  switch (m) {
    case Moment::kSetupEditor:
    case Moment::kSetupSave:
      return {"/S"};
    case Moment::kListMode:
      return {"/L"};
    default:
      return {"/1"};
  }
}

// True once a temporary file of a save is in the folder.
bool Saving(const TempFolder& folder) {
  for (const std::string& name : folder.Names()) {
    if (name[0] == '.' && name != kRunLockFile) return true;
  }
  return false;
}

// Brings the run to its moment; false if it never got there.
bool ReachMoment(PtyTerminal& term, const TempFolder& folder, Moment m) {
  switch (m) {
    case Moment::kCountdown:
      return term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)", 15s);
    case Moment::kHighNotice:
      return term.WaitForTextAnywhere("(High Priority! Item will run in 3 seconds.)", 15s);
    case Moment::kSetupEditor:
      return term.WaitForText(3, 50, "mins.", 15s);
    case Moment::kListMode:
      return term.WaitForText(3, 50, " mins.", 15s);
    case Moment::kCancelSave:
    case Moment::kHandOffSave:
    case Moment::kSetupSave: {
      if (m == Moment::kCancelSave) {
        if (!term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)", 15s)) {
          return false;
        }
        // A key that comes in the very moment the notice is drawn counts as typed ahead and
        // is thrown away: press again until the saving begins.
        for (int i = 0; i < 5 && !Saving(folder) && term.SendKeys("x"); ++i) {
          term.WaitFor([&] { return Saving(folder); }, 1500ms);
        }
      } else if (m == Moment::kSetupSave) {
        if (!term.WaitForText(3, 50, "mins.", 15s)) return false;
        term.SendKeys("\033");
      }
      return term.WaitFor([&] { return Saving(folder); }, 15s);
    }
  }
  return false;
}

class StopSignal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StopSignal, RestoresTheTerminalKeepsTheFilesWholeAndSaysItWasStopped) {
  // Given a run at one of its waits or in a save slowed down by the shim, a stop signal should
  // end it as killed by that signal, the terminal in its original modes on the main screen
  // with the cursor shown, and each data file either untouched or wholly saved.
  const SignalCase& c = GetParam();
  TempFolder folder;
  const std::string before1 = FirstFileFor(c.moment);
  ASSERT_TRUE(folder.Write(kFile1, before1));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));

  LaunchOptions options = e2e::LumvexIn(folder, ArgsFor(c.moment));
  if (Saves(c.moment)) AddPreload(options, "slow_write", {{"LUMVEX_SLOW_WRITE_US", "3000"}});
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(ReachMoment(term, folder, c.moment)) << term.ScreenDump();
  ASSERT_TRUE(term.SendSignal(c.signal));
  const ExitResult exit = term.WaitForExit(15s);

  EXPECT_TRUE(exit.Signalled() && exit.signal == c.signal)
      << exit.Describe() << ", expected an end by signal " << c.signal << term.ScreenDump();
  EXPECT_EQ("", e2e::RestoreProblems(term));
  // The run history may hold the outcome of a save that a stop let finish.
  const std::vector<std::string> expected = {kFile1, kFile2, "lumvex.log"};
  EXPECT_TRUE(NamesBesides(folder, expected).empty())
      << "left behind: " << ::testing::PrintToString(NamesBesides(folder, expected));

  const std::optional<std::string> after1 = folder.Read(kFile1);
  const std::optional<std::string> after2 = folder.Read(kFile2);
  if (!Saves(c.moment)) {
    EXPECT_EQ(before1, after1) << "nothing is saved on the way out";
    EXPECT_EQ(Commands(), after2);
    return;
  }
  // A save under way is finished, never cut: the file holds what the finished save writes.
  ASSERT_TRUE(after1.has_value());
  EXPECT_NE(before1, *after1) << "the save under way was dropped";
  EXPECT_TRUE(after1->ends_with("\"\",\"\",\"\"\r\n")) << "cut short: " << Shown(after1);
  if (c.moment == Moment::kSetupSave) {
    EXPECT_EQ(SecondDataFile({"echo backup"}), after2)
        << "the pair was left out of step: " << Shown(after2);
  } else {
    EXPECT_EQ(Commands(), after2);
  }
  if (c.moment == Moment::kHandOffSave) {
    EXPECT_FALSE(folder.Exists(kHandOff))
        << "a stopped start handed the item off all the same: the launcher would run it";
  }
}

std::vector<SignalCase> SignalCases() {
  static const struct {
    const char* name;
    Moment moment;
  } kMoments[] = {{"Countdown", Moment::kCountdown},     {"HighNotice", Moment::kHighNotice},
                  {"SetupEditor", Moment::kSetupEditor}, {"ListMode", Moment::kListMode},
                  {"CancelSave", Moment::kCancelSave},   {"HandOffSave", Moment::kHandOffSave},
                  {"SetupSave", Moment::kSetupSave}};
  static const struct {
    const char* name;
    int signal;
  } kSignals[] = {{"Term", SIGTERM}, {"Hup", SIGHUP}, {"Int", SIGINT}};
  std::vector<SignalCase> cases;
  for (const auto& m : kMoments) {
    for (const auto& s : kSignals)
      cases.push_back({std::string(m.name) + s.name, m.moment, s.signal});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Moments, StopSignal, ::testing::ValuesIn(SignalCases()),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return info.param.name;
                         });

TEST(StopSignalIgnored, ASignalTheCallerIgnoresDoesNotStopTheRun) {
  // Given SIGHUP ignored by whoever started the program (nohup), the signal should not end a
  // list-mode run; a key still ends it normally.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(kFile1, FirstFileFor(Moment::kListMode)));
  ASSERT_TRUE(folder.Write(kFile2, Commands()));
  LaunchOptions options("/bin/sh", {"-c", "trap '' HUP; exec \"$0\" /L", LUMVEX_BINARY});
  options.workingDirectory = folder.Path();
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForText(3, 50, " mins.", 15s)) << term.ScreenDump();
  ASSERT_TRUE(term.SendSignal(SIGHUP));
  std::this_thread::sleep_for(300ms);
  term.Pump();
  ASSERT_TRUE(term.Running()) << "the ignored signal ended the run";
  ASSERT_TRUE(term.SendKeys("q"));
  const ExitResult exit = term.WaitForExit(15s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_EQ("", e2e::RestoreProblems(term));
}

}  // namespace
}  // namespace lumvex::reliability
