// Ctrl+C at every screen of a start: the run stops at once and changes nothing, and it ends as
// a program stopped by SIGINT, so the batch interpreter and the shell that started it stop too.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

// Long past, so that a daily start opens a new run day and offers the item.
constexpr const char* kOldRunRecord = "\"01-01-1992\",1,0,14400";

struct Screen {
  const char* name;
  const char* priority;  // of the one item
  const char* tail;      // after "lxcmd lx.bat"
  const char* shown;     // text that stands once the screen waits
  const char* keys;      // typed before Ctrl+C, with the text they bring up
  const char* afterKeys;
};

void PrintTo(const Screen& screen, std::ostream* out) {
  *out << screen.name;
}

const Screen kScreens[] = {
    {"LowCountdown", "L", "", "(Press any key within 10 seconds to cancel.)", "", ""},
    {"MediumCountdown", "M", "", "(Press any key within 10 seconds to skip.)", "", ""},
    {"HighPriorityNotice", "H", "", "(High Priority! Item will run in 3 seconds.)", "", ""},
    {"List", "L", "/L", "mins.", "", ""},
    // An edit that Ctrl+C must throw away: Backspace in the hours field.
    {"SetupEditor", "L", "/S", "mins.", "\x7f", "0 "},
};

void MakeRunFolder(const TempFolder& folder, const std::string& priority) {
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(
      folder.Write("lumvex.d1", FirstDataFile(kOldRunRecord, {{"The item", priority, "N"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"echo ran > ran.txt"})));
}

// The chain started by a shell script, as a login's line or a user's script starts it.
LaunchOptions ShellIn(const TempFolder& folder, const std::string& shell,
                      const std::string& script) {
  LaunchOptions options = LauncherIn(folder);
  options.program = shell;
  options.args = {"-c", script};
  return options;
}

struct FolderState {
  std::optional<std::string> first, second, log;
  std::vector<std::string> names;
  bool operator==(const FolderState&) const = default;
};

FolderState StateOf(const TempFolder& folder) {
  return {folder.Read("lumvex.d1"), folder.Read("lumvex.d2"), folder.Read("lumvex.log"),
          folder.Names()};
}

class CtrlCAt : public ::testing::TestWithParam<Screen> {};

TEST_P(CtrlCAt, StopsAtOnceChangesNothingAndTheChainEndsWith130) {
  {
    const Screen& screen = GetParam();
    // Given the chain waiting at the screen (an edit made in the editor), Ctrl+C should end it
    // at once: no cancel, skip, hand-off or save, the files and the history as they stood, the
    // terminal given back, and lxcmd ended with 130 as the shell sees it.
    TempFolder folder;
    MakeRunFolder(folder, screen.priority);
    const std::string tail = *screen.tail != '\0' ? std::string(" ") + screen.tail : "";
    PtyTerminal term;
    ASSERT_TRUE(term.Start(
        ShellIn(folder, "bash",
                "trap 'echo interrupted' INT; lxcmd lx.bat" + tail + "; echo \"lxcmd status $?\"")))
        << term.Error();
    ASSERT_TRUE(term.WaitForTextAnywhere(screen.shown)) << term.ScreenDump();
    if (*screen.keys != '\0') {
      ASSERT_TRUE(term.SendKeys(screen.keys));
      ASSERT_TRUE(term.WaitForTextAnywhere(screen.afterKeys)) << term.ScreenDump();
    }
    const FolderState before = StateOf(folder);
    ASSERT_TRUE(term.SendKeys("\x03"));

    ASSERT_TRUE(term.WaitForTextAnywhere("lxcmd status 130", std::chrono::seconds{5}))
        << term.ScreenDump();
    const ExitResult exit = term.WaitForExit();
    EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
    EXPECT_EQ("", RestoreProblems(term));
    EXPECT_TRUE(before == StateOf(folder)) << "the folder changed after Ctrl+C";
    EXPECT_FALSE(folder.Exists("ran.txt"));
    EXPECT_EQ(0, term.BellCount());
    const bool saidNothingSaved =
        term.Output().find("lumvex: stopped; nothing was saved.") != std::string::npos;
    EXPECT_EQ(saidNothingSaved, std::string(screen.name) == "SetupEditor") << term.ScreenDump();
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, CtrlCAt, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.name);
                         });

TEST(CtrlC, StopsTheShellThatStartedTheChain) {
  // Given a script that runs the chain and then more, Ctrl+C in a countdown should stop the
  // script too, as it stops after any program that Ctrl+C ended: it is killed by SIGINT and its
  // next line never runs.
  TempFolder folder;
  MakeRunFolder(folder, "L");
  PtyTerminal term;
  ASSERT_TRUE(term.Start(ShellIn(folder, "dash", "lxcmd lx.bat; echo the script went on")))
      << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("(Press any key within 10 seconds to cancel.)"))
      << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("\x03"));
  const ExitResult exit = term.WaitForExit(std::chrono::seconds{10});
  EXPECT_TRUE(exit.Signalled() && exit.signal == SIGINT) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ(std::string::npos, term.Output().find("the script went on"));
  EXPECT_EQ("", RestoreProblems(term));
}

}  // namespace
}  // namespace lumvex::e2e
