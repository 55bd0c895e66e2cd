// lumvex and lxcmd are one program under two names, and lxcmd starts the launcher's lumvex
// line as it starts any program. Here: the process that shows the screen is a start of lumvex
// of its own, with its own command line, from the file PATH leads to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_run.h"
#include "support/processes.h"
#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

namespace fs = std::filesystem;

// Yesterday's run record and one item done then: the daily start opens a new run day.
constexpr const char* kOldRecord = "\"06-14-2024\",11854,72000,14400";

// A folder whose items were all done today, made by a real pass of the program itself.
void MakeNothingDue(const TempFolder& folder, const fs::path& outputs) {
  ASSERT_TRUE(folder.Write("lumvex.d1", FirstDataFile(kOldRecord, {{"Mark", "H", "D"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"true"})));
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  HeadlessRun pass;
  ASSERT_TRUE(pass.Start(LauncherIn(folder), outputs, "pass"));
  ASSERT_EQ(0, pass.ExitCode()) << pass.Err();
}

// A copy of the program in a folder of its own: another file for PATH to lead to.
fs::path OtherFileFolder(const TempFolder& scratch) {
  EXPECT_TRUE(scratch.CopyIn(LUMVEX_BINARY, "lumvex"));
  fs::permissions(scratch.Path() / "lumvex", fs::perms::owner_all);
  return scratch.Path();
}

// The command line of a process, its NUL-separated arguments.
std::string CommandLineOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The process named lumvex whose parent is `parent`, once it is there.
std::optional<pid_t> LumvexChildOf(pid_t parent) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{10};
  while (std::chrono::steady_clock::now() < deadline) {
    for (const testing::ProcessStat& process : testing::LiveProcesses()) {
      if (process.name == "lumvex" && process.ppid == parent) return process.pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds{2});
  }
  return std::nullopt;
}

// Given a nothing-due login through the launcher on a terminal, we should see the program's
// screen from a child of lxcmd named lumvex whose command line is "lumvex" alone (the launcher's
// line with an empty %1), not lxcmd's, and whose file is the one PATH leads to: the program's
// own, or another copy of it.
TEST(OneProgram, TheLaunchersLumvexIsAStartOfItsOwn) {
  TempFolder outputs;
  TempFolder otherFolder;
  const fs::path other = OtherFileFolder(otherFolder);
  for (const bool ownFile : {true, false}) {
    TempFolder folder;
    MakeNothingDue(folder, outputs.Path());
    LaunchOptions options = LauncherIn(folder);
    if (!ownFile) options.SetEnv("PATH", other.string() + ":/usr/bin:/bin");
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();
    const std::optional<pid_t> lumvex = LumvexChildOf(term.Pid());
    ASSERT_TRUE(lumvex.has_value()) << "no lumvex under lxcmd";
    const std::string commandLine = CommandLineOf(*lumvex);
    std::error_code error;
    const fs::path file = fs::read_symlink("/proc/" + std::to_string(*lumvex) + "/exe", error);
    ASSERT_TRUE(term.WaitForText(12, 27, "Nothing more to do today!")) << term.ScreenDump();
    EXPECT_TRUE(term.WaitForExit().ExitedWith(0));
    EXPECT_EQ(std::string("lumvex\0", 7), commandLine) << ownFile;
    EXPECT_EQ(ownFile ? fs::canonical(LUMVEX_BINARY) : fs::canonical(other / "lumvex"), file);
  }
}

}  // namespace
}  // namespace lumvex::e2e
