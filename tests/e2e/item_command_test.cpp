// An item's command runs as the user's shell runs it: commands of every kind go through a real
// hand-off file written by lumvex and run by lxcmd, and are held against /bin/sh -c for their
// output, their exit status and the status the item keeps; Ctrl+C ends an item and the chain.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/headless_run.h"
#include "support/processes.h"
#include "support/pty_terminal.h"

namespace lumvex::e2e {
namespace {

// Long past, so that every start opens a new run day and offers the item.
constexpr const char* kOldRunRecord = "\"01-01-1992\",1,0,14400";

// What every folder holds when the command runs, so that globbing and cd find the same.
void Furnish(const TempFolder& folder) {
  std::filesystem::create_directory(folder.Path() / "sub");
  ASSERT_TRUE(folder.Write("sub/f.txt", "in sub\n"));
}

void MakeRunFolder(const TempFolder& folder, const std::string& command) {
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(folder.Write("lumvex.d1", FirstDataFile(kOldRunRecord, {{"Command", "H", "N"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({command})));
  Furnish(folder);
}

std::string SavedStatus(const TempFolder& folder, int item) {
  std::optional<std::string> first = folder.Read("lumvex.d1");
  if (!first) return "?";
  std::size_t line = 0;
  for (int i = 0; i < item; ++i) line = first->find("\r\n", line) + 2;
  std::size_t end = first->find("\r\n", line);
  std::string slot = first->substr(line, end - line);
  return slot.size() >= 4 ? slot.substr(slot.size() - 2, 1) : "?";
}

// True when a process named name runs in the process group group.
bool RunsInGroup(const std::string& name, pid_t group) {
  for (const testing::ProcessStat& process : testing::LiveProcesses()) {
    if (process.name == name && process.pgrp == group) return true;
  }
  return false;
}

// One command of the table in its three runs, all side by side with every other command.
struct CommandRuns {
  std::string command;
  TempFolder chainFolder;      // lxcmd lx.bat: the whole chain
  TempFolder handOffFolder;    // lumvex alone writes lxshell.bat; then lxcmd runs just it
  TempFolder referenceFolder;  // /bin/sh -c
  HeadlessRun chain, writer, handOff, reference;
};

TEST(ItemCommand, RunsAsTheShellRunsIt) {
  // Given commands of every kind as an item's command, we should see through the real chain
  // exactly what /bin/sh -c shows (stdout and stderr), the same exit status out of the hand-off
  // file lumvex wrote, and the item saved "D" after success, "R" after failure; a cd or a
  // variable in the command changes nothing after it, and the chain ends normally.
  const std::vector<std::string> commands = {
      "if [ -d /tmp ]; then echo yes; fi",
      "echo hi; sleep 1; echo there",
      "echo hi > out.txt; printf x >> out.txt; cat out.txt; ls out*",
      "cd sub && cat f.txt",
      "cd sub",
      "cd /; pwd",
      ": ; echo after the colon",
      "printf '%5s|' ab",
      "printf '%03d' 7",
      "echo 100%% %1 %PATH% %%1",
      "printf 'b\\na\\n' | sort",
      "true && echo both",
      "false || echo recovered",
      "false && echo never",
      "echo $((6 * 7))",
      "X=5; echo $X ${X}0",
      "for i in 1 2 3; do echo $i; done",
      "(cd sub && ls); ls -d sub",
      "echo to stderr >&2; ls no-such-file 2>/dev/null || echo redirected",
      "echo lumvex.d? sub/*",
      "echo a'b'c 'q  r' $0 $#",
      "echo lock ${LUMVEX_RUN_LOCK_FD-unset}",
      "exit 3",
      "false",
      "no_such_command_xyz",
      "kill -TERM $$",
  };
  TempFolder outputs;
  std::vector<std::unique_ptr<CommandRuns>> runs;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    auto run = std::make_unique<CommandRuns>();
    run->command = commands[i];
    MakeRunFolder(run->chainFolder, run->command);
    MakeRunFolder(run->handOffFolder, run->command);
    Furnish(run->referenceFolder);
    // The same names as the others hold when the command runs.
    for (const char* name : {"lx.bat", "lumvex.d1", "lumvex.d2", "lxshell.bat"}) {
      ASSERT_TRUE(run->referenceFolder.Write(name, ""));
    }
    const std::string tag = std::to_string(i);
    ASSERT_TRUE(run->chain.Start(LauncherIn(run->chainFolder), outputs.Path(), tag + "chain"));
    LaunchOptions writer = LauncherIn(run->handOffFolder);
    writer.program = LUMVEX_BINARY;
    writer.args = {};
    ASSERT_TRUE(run->writer.Start(writer, outputs.Path(), tag + "writer"));
    LaunchOptions reference = LauncherIn(run->referenceFolder);
    reference.program = "/bin/sh";
    reference.args = {"-c", run->command};
    reference.UnsetEnv("LUMVEX_RUN_LOCK_FD");  // a shell of its own, in no chain
    ASSERT_TRUE(run->reference.Start(reference, outputs.Path(), tag + "reference"));
    runs.push_back(std::move(run));
  }

  // The hand-off file as lumvex wrote it, run by lxcmd with a launcher that does nothing more,
  // so that lxcmd's exit status is the command's error level.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    CommandRuns& run = *runs[i];
    SCOPED_TRACE(run.command);
    ASSERT_EQ(run.writer.ExitCode(), 0) << run.writer.Err();
    ASSERT_TRUE(run.handOffFolder.Exists("lxshell.bat"));
    ASSERT_TRUE(run.handOffFolder.Write("lx.bat", "@echo off\r\n"));
    ASSERT_TRUE(run.handOff.Start(LauncherIn(run.handOffFolder, {"lxshell.bat"}), outputs.Path(),
                                  std::to_string(i) + "handoff"));
  }

  for (auto& entry : runs) {
    CommandRuns& run = *entry;
    SCOPED_TRACE(run.command);
    const int level = run.reference.ShellStatus();
    ASSERT_GE(level, 0) << "the reference ended";
    const std::string out = run.reference.Out();
    const std::string err = run.reference.Err();

    EXPECT_EQ(run.handOff.ExitCode(), level);
    EXPECT_EQ(run.handOff.Out(), out);
    EXPECT_EQ(run.handOff.Err(), err);

    EXPECT_EQ(run.chain.ExitCode(), 0) << run.chain.Err();
    EXPECT_EQ(run.chain.Out(), out);
    // After a failed item the chain ends with one line that says so and where the log is.
    const std::string closing =
        level == 0
            ? ""
            : "lxcmd: item 1 \"Command\" failed; what ran is in " +
                  std::filesystem::canonical(run.chainFolder.Path()).string() + "/lumvex.log\n";
    EXPECT_EQ(run.chain.Err(), err + closing);
    EXPECT_EQ(SavedStatus(run.chainFolder, 1), level == 0 ? "D" : "R");
    EXPECT_FALSE(run.chainFolder.Exists("lxshell.bat")) << "the launcher ran to its end";
  }
}

TEST(ItemCommand, CommandTooLongToStartFailsTheItemAndTheChainGoesOn) {
  // Given a hand-edited data file whose first command, with the environment, is more than a
  // program can be started with, we should see a message naming the item's line, the item kept
  // "R" as after a failed command, and the next item run.
  TempFolder folder;
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(folder.Write(
      "lumvex.d1", FirstDataFile(kOldRunRecord, {{"Too long", "H", "N"}, {"Next", "H", "N"}})));
  // A data file holds at most 64 KiB, so the command stays below that and a small stack limit
  // brings the room for a program's arguments and environment down to 128 KiB, which the
  // command and a large variable together exceed.
  const std::string tooLong = "echo " + std::string(60000, 'x');
  ASSERT_TRUE(folder.Write("lumvex.d2", SecondDataFile({tooLong, "echo next > next.txt"})));
  TempFolder outputs;
  HeadlessRun chain;
  LaunchOptions launcher = LauncherIn(folder);
  launcher.args.insert(launcher.args.begin(), {"--stack=262144", launcher.program});
  launcher.program = "/usr/bin/prlimit";
  launcher.SetEnv("LUMVEX_TEST_BULK", std::string(80000, 'b'));
  ASSERT_TRUE(chain.Start(launcher, outputs.Path(), "chain"));
  EXPECT_EQ(chain.ExitCode(), 0) << chain.Err();
  EXPECT_EQ(chain.Err(), "lxcmd: lxshell.bat:2: the command is too long to start (" +
                             std::to_string(tooLong.size()) +
                             " bytes): Argument list too long\n"
                             "lxcmd: item 1 \"Too long\" failed; what ran is in " +
                             std::filesystem::canonical(folder.Path()).string() + "/lumvex.log\n");
  EXPECT_EQ(SavedStatus(folder, 1), "R");
  EXPECT_EQ(SavedStatus(folder, 2), "D");
  EXPECT_EQ(folder.Read("next.txt"), "next\n");
}

TEST(ItemCommand, CtrlCEndsTheItemAndTheChain) {
  // Given an item whose command is running in a terminal, Ctrl+C should end the command and the
  // chain as a shell script ends (killed by SIGINT, 130 to a shell), the item stay "R" to be
  // offered again, the next item not run, and the terminal be left as it was found.
  TempFolder folder;
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(folder.Write(
      "lumvex.d1", FirstDataFile(kOldRunRecord, {{"Waits", "H", "N"}, {"Next", "H", "N"}})));
  ASSERT_TRUE(folder.Write("lumvex.d2",
                           SecondDataFile({"echo waiting now; sleep 30", "echo next > next.txt"})));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(LauncherIn(folder))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("waiting now")) << term.ScreenDump();
  // A Ctrl+C before the shell has started sleep would reach only the shell (as in any script).
  ASSERT_TRUE(term.WaitFor([&] { return RunsInGroup("sleep", term.Pid()); })) << "sleep started";
  ASSERT_TRUE(term.SendKeys("\x03"));
  ExitResult exit = term.WaitForExit(std::chrono::seconds{10});
  EXPECT_TRUE(exit.Signalled() && exit.signal == SIGINT) << exit.Describe() << term.ScreenDump();
  EXPECT_EQ("", RestoreProblems(term));
  EXPECT_EQ(SavedStatus(folder, 1), "R");
  EXPECT_EQ(SavedStatus(folder, 2), "N");
  EXPECT_FALSE(folder.Exists("next.txt"));
  EXPECT_EQ(0, term.BellCount()) << "no re-entry after the interrupt";
  // The history tells the interrupted item from one whose outcome was never learnt.
  const std::string log = folder.Read("lumvex.log").value_or("");
  EXPECT_NE(log.find("\": interrupted\n"), std::string::npos) << log;
}

TEST(ItemCommand, ACommandWithALineBreakRunsNothingAndHoldsNoLock) {
  // Given a hand-edited command of three lines, the first leaving a program in the background,
  // we should see no line of it run (neither as batch lines nor otherwise), the item stay "R",
  // one line saying why, the chain's own line naming the refusal, and the next start not
  // refused.
  TempFolder folder, outputs;
  MakeRunFolder(folder, "sleep 15 &\necho one > first.txt\necho two > second.txt");
  HeadlessRun chain, next;
  ASSERT_TRUE(chain.Start(LauncherIn(folder), outputs.Path(), "chain"));
  EXPECT_EQ(chain.ExitCode(), 0) << chain.Err();
  EXPECT_EQ(chain.Err(),
            "lumvex: the command of item 1 holds a line break, so it was not run; put it on one "
            "line with lumvex /S.\n"
            "lxcmd: item 1 \"Command\" was refused; what ran is in " +
                folder.Path().string() + "/lumvex.log\n");
  EXPECT_FALSE(folder.Exists("first.txt"));
  EXPECT_FALSE(folder.Exists("second.txt"));
  EXPECT_FALSE(folder.Exists("lxshell.bat"));
  EXPECT_EQ(SavedStatus(folder, 1), "R");
  ASSERT_TRUE(next.Start(LauncherIn(folder, {"lx.bat", "/L"}), outputs.Path(), "next"));
  EXPECT_NE(next.ExitCode(), 75) << next.Err();
}

TEST(ItemCommand, ALineBreakItemIsRefusedAndTheNextItemRuns) {
  // Given item 1's command holding a line break and item 2 a good one, the chain should log
  // item 1 as refused with its reason, run item 2 and mark it done, and leave item 1 "R".
  TempFolder folder, outputs;
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(folder.Write(
      "lumvex.d1", FirstDataFile(kOldRunRecord, {{"Broken", "H", "N"}, {"Good", "H", "N"}})));
  ASSERT_TRUE(folder.Write(
      "lumvex.d2", SecondDataFile({"echo one > first.txt\necho two", "echo good > second.txt"})));
  Furnish(folder);
  HeadlessRun chain;
  ASSERT_TRUE(chain.Start(LauncherIn(folder), outputs.Path(), "chain"));
  EXPECT_EQ(chain.ExitCode(), 0) << chain.Err();
  EXPECT_NE(chain.Err().find("the command of item 1 holds a line break"), std::string::npos)
      << chain.Err();
  EXPECT_FALSE(folder.Exists("first.txt"));
  EXPECT_EQ(folder.Read("second.txt"), std::optional<std::string>("good\n"));
  EXPECT_EQ(SavedStatus(folder, 1), "R");
  EXPECT_EQ(SavedStatus(folder, 2), "D");
  const std::string log = folder.Read("lumvex.log").value_or("");
  EXPECT_NE(log.find("item 1 \"Broken\": refused: its command holds a line break\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("item 2 \"Good\": done\n"), std::string::npos) << log;
}

TEST(ItemCommand, CtrlCEndsABatchFileLoopingOnItsOwn) {
  // Given a batch file that loops in lxcmd's own statements, Ctrl+C should end it the same way.
  TempFolder folder;
  ASSERT_TRUE(folder.Write("loop.bat", "@echo off\r\necho looping\r\n:top\r\ngoto top\r\n"));
  PtyTerminal term;
  LaunchOptions options(LXCMD_BINARY, {"loop.bat"});
  options.workingDirectory = folder.Path();
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("looping")) << term.ScreenDump();
  ASSERT_TRUE(term.SendKeys("\x03"));
  ExitResult exit = term.WaitForExit(std::chrono::seconds{10});
  EXPECT_TRUE(exit.Signalled() && exit.signal == SIGINT) << exit.Describe();
  EXPECT_EQ("", RestoreProblems(term));
}

}  // namespace
}  // namespace lumvex::e2e
