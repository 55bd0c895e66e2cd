// Keys typed while a start ends reach the shell after it as typed.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

constexpr const char* kOldRunRecord = "\"01-01-1992\",1,0,14400";

TEST(TypeAhead, ACommandTypedDuringExitingRunsInTheShellAfterwards) {
  // Given an interactive dash that runs the chain of one high item, a command typed and entered
  // while "Exiting..." shows should run in dash once the chain ends, its Enter a line end.
  TempFolder folder;
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(folder.Write("lumvex.d1", FirstDataFile(kOldRunRecord, {{"Quick", "H", "N"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"true"})));
  LaunchOptions options = LauncherIn(folder);
  options.program = "dash";
  options.args = {"-i"};
  options.SetEnv("PS1", "$ ");
  options.UnsetEnv("ENV");
  PtyTerminal term;
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("$ ")) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("lxcmd lx.bat\r"));
  ASSERT_TRUE(term.WaitForText(25, 71, "Exiting...")) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("echo typed-ahead-$((6*7))\r"));
  // The shell's answer, not the typed line: only the shell works out the sum.
  EXPECT_TRUE(term.WaitForTextAnywhere("typed-ahead-42")) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("exit\r"));
  const ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
}

}  // namespace
}  // namespace lumvex::e2e
