// A start typed at a shell's prompt, outside the launcher: in a run folder with lx.bat it runs
// the chain itself, so the item it hands off really runs; without lx.bat it says how to run
// and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

using namespace std::chrono_literals;

const std::string kProgramFolder = std::filesystem::path(LUMVEX_BINARY).parent_path().string();

// The shell the test types into, with a prompt it can wait for; nothing tells its programs
// that a chain is running.
LaunchOptions PromptIn(const TempFolder& folder, const std::string& path) {
  LaunchOptions options("/bin/sh", {"-i"});
  options.workingDirectory = folder.Path();
  options.SetEnv("PATH", path);
  options.SetEnv("PS1", "ready$ ");
  options.UnsetEnv("ENV");
  options.UnsetEnv("LUMVEX_RUN_LOCK_FD");
  return options;
}

std::string FirstFile(const std::string& status) {
  return FirstDataFile("\"06-15-2024\",11855,32400,14400", {{"Only item", "H", status}});
}

struct TypedCase {
  const char* name;
  const char* command;  // item 1's command
  std::string typed;    // the line typed at the prompt
  std::string path;     // the shell's PATH
  const char* status;   // item 1's status after the run
  int exitStatus;       // the typed start's
  friend void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }
};

class DirectStart : public ::testing::TestWithParam<TypedCase> {};

TEST_P(DirectStart, RunsTheItemItHandsOff) {
  // Given a run folder with the launcher and item 1 due, "lumvex /1" typed at a prompt should
  // run item 1's command and record its outcome, as "lxcmd lx.bat /1" would, and end with
  // status 1 when the item failed; after a failure one line says so and where the log is.
  const TypedCase& c = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Write("lumvex.d1", FirstFile("N")));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({c.command})));
  ASSERT_TRUE(folder.CopyIn(std::filesystem::path(LUMVEX_DIST_DIR) / "lx.bat"));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(PromptIn(folder, c.path))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("ready$", 10s)) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys(c.typed + "; echo \"status=$?\"\r"));

  // The prompt comes back once the whole chain has ended.
  const auto prompts = [&term] {
    size_t count = 0;
    for (size_t at = term.Output().find("ready$"); at != std::string::npos;
         at = term.Output().find("ready$", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(term.WaitFor([&] { return prompts() >= 2; }, 20s)) << term.ScreenDump();
  EXPECT_NE(folder.Read("lumvex.d1")
                .value_or("")
                .find(std::string("\"Only item\",\"H\",\"") + c.status + "\""),
            std::string::npos)
      << folder.Read("lumvex.d1").value_or("(none)");
  EXPECT_EQ(folder.Read("ran.txt").value_or(""), "ran\n");
  EXPECT_FALSE(folder.Exists("lxshell.bat")) << "the launcher removes the hand-off it ran";
  EXPECT_NE(term.Output().find("status=" + std::to_string(c.exitStatus)), std::string::npos)
      << term.ScreenDump();
  const std::string summary = "lxcmd: item 1 \"Only item\" failed; what ran is in " +
                              std::filesystem::canonical(folder.Path()).string() + "/lumvex.log";
  EXPECT_EQ(term.Output().find(summary) != std::string::npos, c.exitStatus != 0)
      << term.ScreenDump();
  term.SendKeys("exit\r");
  EXPECT_TRUE(term.WaitForExit(10s).Exited());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, DirectStart,
    ::testing::Values(TypedCase{"Succeeds", "echo ran > ran.txt", "lumvex /1",
                                kProgramFolder + ":/usr/bin:/bin", "D", 0},
                      TypedCase{"Fails", "echo ran > ran.txt; exit 3", "lumvex /1",
                                kProgramFolder + ":/usr/bin:/bin", "R", 1},
                      // Started by its path, with no lumvex on PATH: the chain still finds it.
                      TypedCase{"ByItsPath", "echo ran > ran.txt",
                                std::string(LUMVEX_BINARY) + " /1", "/usr/bin:/bin", "D", 0},
                      TypedCase{"FailsByItsPath", "echo ran > ran.txt; exit 3",
                                std::string(LUMVEX_BINARY) + " /1", "/usr/bin:/bin", "R", 1}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.name); });

TEST(DirectStartWithoutLauncher, SaysHowToRunAndChangesNothing) {
  // Given a run folder without lx.bat, a start typed at a prompt should say how to run the
  // items and leave every file as it was: no hand-off file, no "R", no history line.
  for (const char* tail : {"", "/1", "/F"}) {
    TempFolder folder;
    ASSERT_TRUE(folder.Write("lumvex.d1", FirstFile("N")));
    ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({"echo ran > ran.txt"})));
    std::map<std::string, std::string> before;
    for (const std::string& name : folder.Names()) before[name] = *folder.Read(name);
    PtyTerminal term;
    LaunchOptions options = LumvexIn(folder, {tail});
    options.UnsetEnv("LUMVEX_RUN_LOCK_FD");
    ASSERT_TRUE(term.Start(options)) << term.Error();
    const ExitResult exit = term.WaitForExit(10s);
    EXPECT_TRUE(exit.ExitedWith(1)) << exit.Describe() << tail;
    EXPECT_NE(term.Output().find("there is no lx.bat in " +
                                 std::filesystem::canonical(folder.Path()).string() +
                                 " to run the items with"),
              std::string::npos)
        << term.ScreenDump();
    EXPECT_EQ(std::string::npos, term.Output().find('\033')) << "no screen was set up";
    std::map<std::string, std::string> after;
    for (const std::string& name : folder.Names()) after[name] = *folder.Read(name);
    EXPECT_EQ(after, before) << tail;
  }
}

TEST(DirectStartWithoutLauncher, AnEmptyFolderNamesTheDataFilesToo) {
  // Given an empty folder, a bare "lumvex" typed at a prompt should name the launcher and
  // both data files as missing from that folder, say how to make a run folder, end with
  // status 1 and leave the folder empty.
  TempFolder folder;
  PtyTerminal term;
  LaunchOptions options = LumvexIn(folder, {});
  options.UnsetEnv("LUMVEX_RUN_LOCK_FD");
  ASSERT_TRUE(term.Start(options)) << term.Error();
  const ExitResult exit = term.WaitForExit(10s);
  EXPECT_TRUE(exit.ExitedWith(1)) << exit.Describe();
  EXPECT_NE(term.Output().find("lumvex: there is no lx.bat, lumvex.d1 or lumvex.d2 in " +
                               std::filesystem::canonical(folder.Path()).string() +
                               "; to make a run folder, copy the starter files: cp "),
            std::string::npos)
      << term.ScreenDump();
  EXPECT_TRUE(folder.Names().empty());
}

}  // namespace
}  // namespace lumvex::e2e
