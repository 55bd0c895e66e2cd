// One run at a time in a folder, against the real binaries: chains started together and at
// offsets, a second chain while an item runs, kill -9 of each process of a chain, a program an
// item leaves in the background, and the terminal after a full-screen program is killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "reliability/reliability_support.h"
#include "support/headless_run.h"
#include "support/processes.h"

namespace lumvex::reliability {
namespace {

using e2e::HeadlessRun;
using namespace std::chrono_literals;

constexpr const char* kRefused =
    "lxcmd: a run is already going on in this folder; nothing was run.\n";

// Long past, so that every start opens a new run day.
const std::string kOldRecord = "01-01-1992";

std::string ItemsFile(const std::vector<SlotFields>& slots) {
  return FirstFileText(kOldRecord, 1, 0, 14400, slots);
}

void MakeRunFolder(const TempFolder& folder, const std::vector<SlotFields>& slots,
                   const std::vector<std::string>& commands) {
  ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
  ASSERT_TRUE(folder.Write(kFile1, ItemsFile(slots)));
  ASSERT_TRUE(folder.Write(kFile2, SecondDataFile(commands)));
}

// The status letters of the first count slots of data file 1.
std::string Statuses(const TempFolder& folder, int count) {
  std::istringstream lines(folder.Read(kFile1).value_or(""));
  std::string line, letters;
  std::getline(lines, line);  // the run record
  for (int i = 0; i < count && std::getline(lines, line); ++i) {
    letters += line.size() >= 4 ? line.substr(line.size() - 3, 1) : "?";
  }
  return letters;
}

int CountOf(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// The process named name whose parent is parent, or 0.
pid_t ChildNamed(pid_t parent, const std::string& name) {
  for (const testing::ProcessStat& process : testing::LiveProcesses()) {
    if (process.ppid == parent && process.name == name) return process.pid;
  }
  return 0;
}

template <typename Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return condition();
}

// The descriptors of pid that name the folder.
int DescriptorsOf(pid_t pid, const std::filesystem::path& folder) {
  int count = 0;
  std::error_code error;
  for (const auto& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(fd.path(), ignored) == folder) ++count;
  }
  return count;
}

// LUMVEX_LOCK_ROUNDS=N (for a long run by hand) runs N rounds of two simultaneous starts.
std::vector<std::chrono::milliseconds> RoundOffsets() {
  const char* asked = std::getenv("LUMVEX_LOCK_ROUNDS");
  const int rounds = asked != nullptr ? std::atoi(asked) : 0;
  if (rounds > 0) return std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(rounds));
  return {0ms, 0ms, 50ms, 250ms, 500ms, 1000ms};
}

// Two high-priority items, the second failing: a chain that runs each once leaves "DR".
const std::vector<SlotFields> kTwoItems = {{"Counts", "H", "N"}, {"Counts and fails", "H", "N"}};
const std::vector<std::string> kCountingCommands = {"echo x >> ran1.txt",
                                                    "echo x >> ran2.txt; exit 1"};

struct Round {
  TempFolder folder;
  HeadlessRun first, second;
  std::chrono::milliseconds offset{0};
};

TEST(RunLock, TwoChainsStartedTogetherOrApartRunEveryItemOnce) {
  // Given two daily starts through the launcher in one folder, together or up to a second
  // apart, with nobody at the terminal, we should see one chain run every item exactly once
  // and leave the right statuses, and the other say a run is going on, run nothing and exit
  // 75; no fatal report anywhere; the refusal noted once in lumvex.log.
  const std::vector<std::chrono::milliseconds> offsets = RoundOffsets();
  const int rounds = static_cast<int>(offsets.size());
  int doubleRuns = 0, fatalReports = 0, lostStatuses = 0;
  // Rounds run side by side, a batch at a time, each in its own folder.
  constexpr int kBatch = 12;
  for (int done = 0; done < rounds; done += kBatch) {
    std::vector<std::unique_ptr<Round>> batch;
    TempFolder outputs;
    for (int i = done; i < std::min(rounds, done + kBatch); ++i) {
      auto round = std::make_unique<Round>();
      round->offset = offsets[static_cast<std::size_t>(i)];
      MakeRunFolder(round->folder, kTwoItems, kCountingCommands);
      batch.push_back(std::move(round));
    }
    // Simultaneous starts go one right after the other; the others at their offsets from the
    // first starts.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      ASSERT_TRUE(batch[i]->first.Start(e2e::LauncherIn(batch[i]->folder), outputs.Path(),
                                        "a" + std::to_string(i)));
      if (batch[i]->offset == 0ms) {
        ASSERT_TRUE(batch[i]->second.Start(e2e::LauncherIn(batch[i]->folder), outputs.Path(),
                                           "b" + std::to_string(i)));
      }
    }
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (batch[i]->offset == 0ms) continue;
      std::this_thread::sleep_until(start + batch[i]->offset);
      ASSERT_TRUE(batch[i]->second.Start(e2e::LauncherIn(batch[i]->folder), outputs.Path(),
                                         "b" + std::to_string(i)));
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      Round& round = *batch[i];
      SCOPED_TRACE("round " + std::to_string(done + i) + ", offset " +
                   std::to_string(round.offset.count()) + " ms");
      const int a = round.first.ExitCode(), b = round.second.ExitCode();
      const std::string errors = round.first.Err() + round.second.Err();
      const std::string outputsText = round.first.Out() + round.second.Out() + errors;
      fatalReports += CountOf(outputsText, "Error ");
      const bool ranOnce =
          round.folder.Read("ran1.txt") == "x\n" && round.folder.Read("ran2.txt") == "x\n";
      doubleRuns += ranOnce ? 0 : 1;
      const bool statusesRight = Statuses(round.folder, 2) == "DR";
      lostStatuses += statusesRight ? 0 : 1;
      EXPECT_TRUE(ranOnce) << Shown(round.folder.Read("ran1.txt"))
                           << Shown(round.folder.Read("ran2.txt"));
      EXPECT_TRUE(statusesRight) << Statuses(round.folder, 2);
      EXPECT_TRUE((a == 0 && b == 75) || (a == 75 && b == 0)) << a << " " << b;
      // The chain that ran says at its end that item 2 failed; the other was refused.
      const std::string failed = "lxcmd: item 2 \"Counts and fails\" failed; what ran is in " +
                                 std::filesystem::canonical(round.folder.Path()).string() +
                                 "/lumvex.log\n";
      EXPECT_EQ(errors, a == 0 ? failed + kRefused : kRefused + failed);
      EXPECT_EQ(CountOf(round.folder.Read("lumvex.log").value_or(""),
                        " start refused: a run is already going on in this folder\n"),
                1);
    }
  }
  std::cout << "[ figures  ] " << rounds << " rounds of two starts: " << doubleRuns
            << " double runs, " << fatalReports << " fatal reports, " << lostStatuses
            << " lost statuses\n";
}

TEST(RunLock, TwoChainsInTerminalsOneRunsTheOtherIsRefused) {
  // Given two terminals opened together (and half a second apart) on the daily start in one
  // folder, we should see one run the items once and the other print the refusal line, exit 75
  // and leave its terminal as it found it.
  for (std::chrono::milliseconds offset : {0ms, 500ms}) {
    SCOPED_TRACE(offset.count());
    TempFolder folder;
    MakeRunFolder(folder, kTwoItems, kCountingCommands);
    PtyTerminal a, b;
    ASSERT_TRUE(a.Start(e2e::LauncherIn(folder))) << a.Error();
    std::this_thread::sleep_for(offset);
    ASSERT_TRUE(b.Start(e2e::LauncherIn(folder))) << b.Error();
    ExitResult ea = a.WaitForExit(30s), eb = b.WaitForExit(30s);
    ASSERT_TRUE(ea.Exited() && eb.Exited()) << ea.Describe() << eb.Describe();
    PtyTerminal& refused = ea.code == 75 ? a : b;
    PtyTerminal& ran = ea.code == 75 ? b : a;
    EXPECT_TRUE(ran.Exit()->ExitedWith(0)) << ran.Exit()->Describe() << ran.ScreenDump();
    EXPECT_TRUE(refused.Exit()->ExitedWith(75));
    EXPECT_EQ(refused.Output(),
              "lxcmd: a run is already going on in this folder; nothing was run.\r\n");
    EXPECT_EQ("", RestoreProblems(refused));
    EXPECT_EQ("", RestoreProblems(ran));
    EXPECT_EQ(folder.Read("ran1.txt"), "x\n");
    EXPECT_EQ(folder.Read("ran2.txt"), "x\n");
    EXPECT_EQ(Statuses(folder, 2), "DR");
  }
}

TEST(RunLock, ASecondChainWhileAnItemRunsIsRefusedAndChangesNothing) {
  // Given a chain whose item's command is running (its item "R"), a second start should be
  // refused at once and change no file; the first chain then ends normally with the item "D".
  TempFolder folder;
  MakeRunFolder(folder, {{"Runs a while", "H", "N"}},
                {"echo x >> ran.txt; touch started; sleep 3"});
  TempFolder outputs;
  HeadlessRun first, second;
  ASSERT_TRUE(first.Start(e2e::LauncherIn(folder), outputs.Path(), "first"));
  ASSERT_TRUE(Eventually([&] { return folder.Exists("started"); }));
  const auto d1 = folder.Read(kFile1), d2 = folder.Read(kFile2);
  EXPECT_EQ(Statuses(folder, 1), "R");
  ASSERT_TRUE(second.Start(e2e::LauncherIn(folder), outputs.Path(), "second"));
  EXPECT_EQ(second.ExitCode(), 75);
  EXPECT_EQ(second.Err(), kRefused);
  EXPECT_EQ(folder.Read(kFile1), d1);
  EXPECT_EQ(folder.Read(kFile2), d2);
  EXPECT_FALSE(first.Ended()) << "refused while the item still ran";
  EXPECT_EQ(first.ExitCode(), 0) << first.Err();
  EXPECT_EQ(Statuses(folder, 1), "D");
  EXPECT_EQ(folder.Read("ran.txt"), "x\n");
}

TEST(RunLock, AfterKillNineOfAnyProcessOfTheChainTheNextStartRunsNormally) {
  // Given a chain whose lxcmd, lumvex or item's command is killed with SIGKILL, we should find
  // nothing left that refuses the next start: it runs normally, runs the item (still due) and
  // leaves it "D".
  enum Victim { kLxcmd, kLumvex, kCommand };
  for (Victim victim : {kLxcmd, kLumvex, kCommand}) {
    SCOPED_TRACE(victim == kLxcmd ? "lxcmd" : victim == kLumvex ? "lumvex" : "the command");
    TempFolder folder;
    // The first run of the command waits (to be killed); a later one ends at once.
    MakeRunFolder(folder, {{"Waits the first time", "H", "N"}},
                  {"echo run >> ran.txt; [ -f cmd.pid ] || { echo $$ > cmd.pid; sleep 30; }"});
    TempFolder outputs;
    if (victim == kLumvex) {
      // Only on a terminal does lumvex wait in its 3-second notice, where it is killed.
      PtyTerminal term;
      ASSERT_TRUE(term.Start(e2e::LauncherIn(folder))) << term.Error();
      ASSERT_TRUE(term.WaitForTextAnywhere("High Priority!")) << term.ScreenDump();
      const pid_t lumvex = ChildNamed(term.Pid(), "lumvex");
      ASSERT_GT(lumvex, 0);
      ASSERT_EQ(kill(lumvex, SIGKILL), 0);
      const ExitResult exit = term.WaitForExit(15s);
      EXPECT_TRUE(exit.ExitedWith(128 + SIGKILL))
          << "the launcher's last program was killed, " << exit.Describe();
      EXPECT_FALSE(folder.Exists("ran.txt"));
    } else {
      HeadlessRun first;
      ASSERT_TRUE(first.Start(e2e::LauncherIn(folder), outputs.Path(), "first"));
      ASSERT_TRUE(Eventually([&] { return folder.Read("cmd.pid").value_or("").size() > 1; }));
      const pid_t target =
          victim == kLxcmd ? first.Pid() : std::atoi(folder.Read("cmd.pid")->c_str());
      ASSERT_EQ(kill(target, SIGKILL), 0);
      if (victim == kCommand) {
        EXPECT_EQ(first.ExitCode(), 0) << first.Err();  // the chain goes on: a failed item
        EXPECT_EQ(Statuses(folder, 1), "R");
      } else {
        first.Wait();
      }
    }
    HeadlessRun next;
    ASSERT_TRUE(next.Start(e2e::LauncherIn(folder), outputs.Path(), "next"));
    EXPECT_EQ(next.ExitCode(), 0) << next.Err();
    EXPECT_EQ(next.Err(), "");
    EXPECT_EQ(Statuses(folder, 1), "D");
    EXPECT_EQ(folder.Read("ran.txt"), victim == kLumvex ? "run\n" : "run\nrun\n");
  }
}

TEST(RunLock, AProgramAnItemLeavesRunningDoesNotHoldTheLock) {
  // Given an item that leaves a program running in the background (nohup), we should find that
  // program holding no descriptor of the folder, and the next start not refused.
  TempFolder folder;
  MakeRunFolder(folder, {{"Leaves an agent", "H", "N"}},
                {"nohup sleep 30 >/dev/null 2>&1 & echo $! > bg.pid"});
  TempFolder outputs;
  HeadlessRun first;
  ASSERT_TRUE(first.Start(e2e::LauncherIn(folder), outputs.Path(), "first"));
  EXPECT_EQ(first.ExitCode(), 0) << first.Err();
  const pid_t agent = std::atoi(folder.Read("bg.pid").value_or("0").c_str());
  ASSERT_GT(agent, 0);
  EXPECT_EQ(kill(agent, 0), 0) << "the agent still runs";
  EXPECT_EQ(DescriptorsOf(agent, std::filesystem::canonical(folder.Path())), 0);

  HeadlessRun next;  // the same run day: nothing more to do, but not refused
  ASSERT_TRUE(next.Start(e2e::LauncherIn(folder), outputs.Path(), "next"));
  EXPECT_EQ(next.ExitCode(), 0) << next.Err();
  EXPECT_EQ(next.Err(), "");
  kill(agent, SIGKILL);
}

TEST(TerminalAfterKill, AFullScreenProgramKilledInRawModeLeavesAUsableTerminal) {
  // Given lumvex killed with SIGKILL in the middle of its list screen (raw mode, alternate
  // screen, cursor hidden), the next program of the batch file should find the terminal's modes
  // as lxcmd found them, and the shell afterwards the main screen with the cursor shown.
  TempFolder folder;
  for (const char* name : {"lumvex.d1", "lumvex.d2"}) {
    ASSERT_TRUE(folder.CopyIn(std::string(LUMVEX_DIST_DIR "/") + name));
  }
  ASSERT_TRUE(folder.Write(
      "t.bat", "@echo off\r\nstty -g > before.txt\r\nlumvex /L\r\nstty -g > after.txt\r\n"));
  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LauncherIn(folder, {"t.bat"}))) << term.Error();
  ASSERT_TRUE(term.WaitFor([&] { return term.AltScreen() && !term.CursorVisible(); }))
      << term.ScreenDump();
  pid_t lumvex = 0;
  ASSERT_TRUE(Eventually([&] { return (lumvex = ChildNamed(term.Pid(), "lumvex")) > 0; }));
  ASSERT_TRUE(Eventually([&] {
    std::optional<termios> now = term.CurrentTermios();
    return now && (now->c_lflag & ICANON) == 0;
  })) << "lumvex is in raw mode";
  ASSERT_EQ(kill(lumvex, SIGKILL), 0);
  ExitResult exit = term.WaitForExit();
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe() << term.ScreenDump();
  ASSERT_TRUE(folder.Exists("after.txt"));
  EXPECT_EQ(folder.Read("after.txt"), folder.Read("before.txt"));
  EXPECT_EQ("", RestoreProblems(term));
}

}  // namespace
}  // namespace lumvex::reliability
