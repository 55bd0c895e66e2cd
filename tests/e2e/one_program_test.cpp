// lumvex and lxcmd are one program under two names: lxcmd runs the launcher's lumvex line in a
// forked copy of itself when PATH leads to its own file. Here: such a run ends exactly as a
// fresh start of the program does, and it is really no fresh start.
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

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
  std::optional<std::string> firstFile;
};

// `lxcmd run.bat`, whose one line is "lumvex ARGS", with `programs` first on PATH.
Outcome ThroughLxcmd(const TempFolder& folder, const std::string& args, const fs::path& programs,
                     const fs::path& outputs, const std::string& tag) {
  Outcome outcome;
  if (!folder.Write("run.bat", "@echo off\r\nlumvex " + args + "\r\n")) return outcome;
  LaunchOptions options(LXCMD_BINARY, {"run.bat"});
  options.workingDirectory = folder.Path();
  options.SetEnv("PATH", programs.string() + ":/usr/bin:/bin");
  HeadlessRun run;
  if (!run.Start(options, outputs, tag)) return outcome;
  outcome.status = run.ShellStatus();
  outcome.out = run.Out();
  outcome.err = run.Err();
  outcome.firstFile = folder.Read("lumvex.d1");
  return outcome;
}

// A copy of the program in a folder of its own: another file, so lxcmd starts it afresh.
fs::path FreshStartFolder(const TempFolder& scratch) {
  EXPECT_TRUE(scratch.CopyIn(LUMVEX_BINARY, "lumvex"));
  fs::permissions(scratch.Path() / "lumvex", fs::perms::owner_all);
  return scratch.Path();
}

struct StartCase {
  const char* what;
  std::string args;
  enum { kNoFiles, kNothingDue, kBadFirstFile } folder;
};

// Given starts of every kind of ending (help on stdout, a fatal report and the first-run help
// on stderr, a refused parameter, the list, and a daily start that needs the chain's run lock
// and finds nothing to do), we should see the same output, exit status and data file from the
// copy of lxcmd as from a fresh start of the program.
TEST(OneProgram, TheLaunchersLumvexEndsAsAFreshStartDoes) {
  TempFolder outputs;
  TempFolder copyFolder;
  const fs::path fresh = FreshStartFolder(copyFolder);
  const fs::path own = fs::path(LUMVEX_BINARY).parent_path();
  const std::vector<StartCase> cases = {
      {"help", "/?", StartCase::kNoFiles},
      {"no data files", "", StartCase::kNoFiles},
      {"a refused parameter", "/Q", StartCase::kNothingDue},
      {"the list without a terminal", "/L", StartCase::kNothingDue},
      {"a daily start with nothing due", "", StartCase::kNothingDue},
      {"a re-entry for a slot out of range", "+++11", StartCase::kNothingDue},
      {"a damaged data file", "", StartCase::kBadFirstFile},
  };
  int n = 0;
  for (const StartCase& c : cases) {
    TempFolder viaCopy;
    TempFolder viaFresh;
    // Both folders start with the same bytes (one real pass makes the nothing-due stamp).
    if (c.folder == StartCase::kNothingDue) {
      MakeNothingDue(viaCopy, outputs.Path());
    } else if (c.folder == StartCase::kBadFirstFile) {
      ASSERT_TRUE(viaCopy.Write("lumvex.d1", "\"06-14-2024\",11854\r\n"));
      ASSERT_TRUE(viaCopy.Write("lumvex.d2", SecondDataFile({"true"})));
    }
    for (const std::string& name : viaCopy.Names()) {
      ASSERT_TRUE(viaFresh.Write(name, viaCopy.Read(name).value_or(""))) << name;
    }
    const std::string tag = std::to_string(++n);
    const Outcome copy = ThroughLxcmd(viaCopy, c.args, own, outputs.Path(), "copy" + tag);
    const Outcome start = ThroughLxcmd(viaFresh, c.args, fresh, outputs.Path(), "fresh" + tag);
    EXPECT_EQ(start.status, copy.status) << c.what << "\n" << copy.err;
    EXPECT_EQ(start.out, copy.out) << c.what;
    EXPECT_EQ(start.err, copy.err) << c.what;
    EXPECT_EQ(start.firstFile, copy.firstFile) << c.what;
  }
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
// screen from a process named lumvex that is a copy of lxcmd (its command line is lxcmd's, its
// file the program's), not a fresh start; with PATH leading to another file, a fresh start.
TEST(OneProgram, TheLaunchersLumvexIsACopyOfLxcmdWherePathLeadsToItsOwnFile) {
  TempFolder outputs;
  TempFolder copyFolder;
  const fs::path fresh = FreshStartFolder(copyFolder);
  for (const bool ownFile : {true, false}) {
    TempFolder folder;
    MakeNothingDue(folder, outputs.Path());
    LaunchOptions options = LauncherIn(folder);
    if (!ownFile) options.SetEnv("PATH", fresh.string() + ":/usr/bin:/bin");
    PtyTerminal term;
    ASSERT_TRUE(term.Start(options)) << term.Error();
    const std::optional<pid_t> lumvex = LumvexChildOf(term.Pid());
    ASSERT_TRUE(lumvex.has_value()) << "no lumvex under lxcmd";
    const std::string commandLine = CommandLineOf(*lumvex);
    const std::string lxcmdLine = CommandLineOf(term.Pid());
    std::error_code error;
    const fs::path file = fs::read_symlink("/proc/" + std::to_string(*lumvex) + "/exe", error);
    ASSERT_TRUE(term.WaitForText(12, 27, "Nothing more to do today!")) << term.ScreenDump();
    EXPECT_TRUE(term.WaitForExit().ExitedWith(0));
    if (ownFile) {
      EXPECT_EQ(lxcmdLine, commandLine) << "a copy of lxcmd runs the line";
      EXPECT_EQ(fs::canonical(LUMVEX_BINARY), file);
    } else {
      EXPECT_EQ(std::string("lumvex\0", 7), commandLine) << "a fresh start of the other file";
    }
  }
}

}  // namespace
}  // namespace lumvex::e2e
