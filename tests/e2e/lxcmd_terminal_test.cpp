// lxcmd puts the terminal's modes back after every program it runs, as an interactive shell
// does, and gives a full-screen program's terminal back when the program did not.
#include <gtest/gtest.h>

#include <string>

#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

struct LeftCase {
  const char* name;
  const char* left;  // what the program does to the terminal before it ends
  bool fullScreen;   // it leaves line editing or echo off
  friend void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }
};

class TerminalAfterAProgram : public ::testing::TestWithParam<LeftCase> {};

// Given a program that ends with the terminal changed, we should see the next program of the
// batch file find the modes lxcmd started with, lxcmd end with the terminal as it found it, and
// the alternate screen left and the cursor shown again only after a program that left line
// editing or echo off.
TEST_P(TerminalAfterAProgram, FindsTheModesLxcmdStartedWith) {
  const LeftCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write("t.bat", std::string("@echo off\r\nstty -g > before\r\n") +
                                        "printf '\\033[?1049h\\033[?25l'; " + c.left +
                                        "\r\nstty -g > after\r\necho done\r\n"));
  PtyTerminal term;
  LaunchOptions options(LXCMD_BINARY, {"t.bat"});
  options.workingDirectory = folder.Path();
  ASSERT_TRUE(term.Start(options)) << term.Error();
  const ExitResult exit = term.WaitForExit(std::chrono::seconds{10});
  ASSERT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  const std::optional<std::string> before = folder.Read("before");
  ASSERT_TRUE(before.has_value() && !before->empty());
  EXPECT_EQ(before, folder.Read("after"));
  ASSERT_TRUE(term.TermiosAtExit().has_value());
  EXPECT_EQ("", TermiosDifference(term.TermiosAtStart(), *term.TermiosAtExit()));
  EXPECT_EQ(!c.fullScreen, term.AltScreen());
  EXPECT_EQ(c.fullScreen, term.CursorVisible());
}

INSTANTIATE_TEST_SUITE_P(Left, TerminalAfterAProgram,
                         ::testing::Values(LeftCase{"RawWithoutEcho", "stty raw -echo", true},
                                           LeftCase{"WithoutEcho", "stty -echo", true},
                                           LeftCase{"ControlCharacterOnly", "stty intr ^X", false}),
                         [](const ::testing::TestParamInfo<LeftCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace lumvex::e2e
