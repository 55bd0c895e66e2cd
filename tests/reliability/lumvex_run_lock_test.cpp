// One run at a time in a folder, against the real lumvex: while another process holds the
// folder's lock, every start that can save refuses and changes nothing; the list and the help
// still work; the lock handed down by the launcher chain is taken as the run's own; a holder
// killed with SIGKILL leaves nothing behind that could refuse the next start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "reliability/reliability_support.h"
#include "support/run_lock_file.h"

namespace lumvex::reliability {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRefusal =
    "lumvex: a run is already going on in this folder; nothing was changed.";
constexpr const char* kRefusedEvent = " start refused: a run is already going on in this folder";

// A child process of the test that holds the run lock of a folder until it is killed.
class LockHolder {
 public:
  explicit LockHolder(const std::filesystem::path& folder) {
    int ready[2];
    if (pipe(ready) != 0) return;
    const std::string path = folder.string();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const int fd = lumvex::testing::OpenRunLockFile(path);
      const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? '1' : '0';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = '0';
    holding_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
    close(ready[0]);
  }
  ~LockHolder() { Kill(); }
  bool Holding() const { return holding_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// A folder whose daily start hands item 1 off at once: a high item, due in today's run day.
void WriteRunFolder(const TempFolder& folder) {
  ASSERT_TRUE(folder.Write(kFile1, FirstFileText("06-15-2024", 11855, 28800, 14400,
                                                 {{"Backup", "H", "N"}, {"Mail", "L", "R"}})));
  ASSERT_TRUE(folder.Write(kFile2, SecondDataFile({"echo backup", "echo mail"})));
}

std::map<std::string, std::optional<std::string>> Contents(const TempFolder& folder) {
  std::map<std::string, std::optional<std::string>> contents;
  for (const std::string& name : folder.Names()) contents[name] = folder.Read(name);
  return contents;
}

std::vector<std::string> Lines(const std::optional<std::string>& text) {
  std::vector<std::string> lines;
  std::istringstream in(text.value_or(""));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

PlainRun Plain(const TempFolder& folder, std::vector<std::string> args,
               const std::map<std::string, std::string>& env = {}) {
  LaunchOptions options = e2e::LumvexIn(folder, std::move(args));
  for (const auto& [name, value] : env) options.SetEnv(name, value);
  return RunWithoutTerminal(options, OutputTo::kFile, 20s);
}

TEST(LumvexRunLock, StartsThatCanSaveAreRefusedWhileAnotherRunHoldsTheFolder) {
  // Given another process holding the folder's lock, each of these starts should end with
  // status 75 and the one line, set nothing up on the terminal, and change no file; the
  // history gets one line per refused start.
  TempFolder folder;
  WriteRunFolder(folder);
  LockHolder holder(folder.Path());  // which makes the lock file
  ASSERT_TRUE(holder.Holding());
  const auto before = Contents(folder);
  const std::vector<std::vector<std::string>> starts = {{}, {"/S"}, {"/F"}, {"/3"}, {"+++1"}};
  for (const auto& args : starts) {
    const std::string shown = args.empty() ? "(daily start)" : args[0];
    PtyTerminal term;
    ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, args))) << term.Error();
    const ExitResult exit = term.WaitForExit(15s);
    EXPECT_TRUE(exit.ExitedWith(75)) << shown << ": " << exit.Describe();
    EXPECT_EQ(term.Output(), std::string(kRefusal) + "\r\n") << shown;
    EXPECT_EQ("", e2e::RestoreProblems(term)) << shown;
  }
  auto after = Contents(folder);
  const std::vector<std::string> history = Lines(after["lumvex.log"]);
  after.erase("lumvex.log");
  EXPECT_EQ(before, after) << "a file changed, appeared or went";
  ASSERT_EQ(history.size(), starts.size());
  for (const std::string& line : history) {
    EXPECT_EQ(line.size(), 19 + std::string(kRefusedEvent).size()) << line;
    EXPECT_TRUE(line.ends_with(kRefusedEvent)) << line;
  }
}

TEST(LumvexRunLock, ListAndHelpWorkWhileAnotherRunHoldsTheFolder) {
  TempFolder folder;
  WriteRunFolder(folder);
  LockHolder holder(folder.Path());  // which makes the lock file
  ASSERT_TRUE(holder.Holding());
  const auto before = Contents(folder);

  PtyTerminal term;
  ASSERT_TRUE(term.Start(e2e::LumvexIn(folder, {"/L"}))) << term.Error();
  ASSERT_TRUE(term.WaitForTextAnywhere("Backup", 10s)) << term.ScreenDump();
  ASSERT_TRUE(e2e::TypeUntilText(term, "x", 25, 71, "Exiting...")) << term.ScreenDump();
  EXPECT_TRUE(term.WaitForExit(15s).ExitedWith(0));

  const PlainRun help = Plain(folder, {"/?"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Lumvex\nAccepted Parameters:\n", 0), 0u) << help.out;
  EXPECT_EQ(before, Contents(folder));
}

TEST(LumvexRunLock, TheChainsOwnLockIsTakenAsTheRunsOwn) {
  // Given the lock held on a descriptor that lumvex inherits and that LUMVEX_RUN_LOCK_FD names,
  // as the launcher hands it down, the start should go on as the run's own (and, holding the
  // lock, clear what a killed save left). A variable that names anything else is no lock.
  TempFolder folder;
  TempFolder other;
  const int lockFd = lumvex::testing::OpenRunLockFile(folder.Path().string());  // inherited
  ASSERT_GE(lockFd, 0);
  ASSERT_EQ(flock(lockFd, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(fcntl(lockFd, F_SETFD, 0), 0);
  const int sameFolderFd = lumvex::testing::OpenRunLockFile(folder.Path().string());
  const int otherFolderFd = lumvex::testing::OpenRunLockFile(other.Path().string());
  const int folderItselfFd = open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(sameFolderFd, 0);
  ASSERT_GE(otherFolderFd, 0);
  ASSERT_GE(folderItselfFd, 0);
  const std::string fdVar = "LUMVEX_RUN_LOCK_FD";

  struct Case {
    std::string value;
    int status;
  } cases[] = {
      {std::to_string(lockFd), 0},
      {std::to_string(sameFolderFd), 75},    // the same folder, but not the holder's open file
      {std::to_string(otherFolderFd), 75},   // another folder
      {std::to_string(folderItselfFd), 75},  // the folder, not its lock file
      {"999", 75},                           // no such descriptor
      {"x" + std::to_string(lockFd), 75},
  };
  for (const Case& c : cases) {
    WriteRunFolder(folder);
    std::filesystem::remove(folder.Path() / kHandOff);
    std::filesystem::remove(folder.Path() / "lumvex.log");
    ASSERT_TRUE(folder.Write(".lumvex.d1.lumvex-new", "half a save"));
    const PlainRun run = Plain(folder, {}, {{fdVar, c.value}});
    EXPECT_EQ(run.exitCode, c.status) << c.value << ": " << run.err;
    if (c.status == 0) {
      EXPECT_EQ(folder.Read(kHandOff), HandOffText("echo backup", 1));
      EXPECT_FALSE(folder.Exists(".lumvex.d1.lumvex-new"));
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_FALSE(folder.Exists(kHandOff)) << c.value;
      EXPECT_TRUE(folder.Exists(".lumvex.d1.lumvex-new")) << c.value;
      EXPECT_EQ(run.err, std::string(kRefusal) + "\n") << c.value;
    }
  }
  close(lockFd);
  close(sameFolderFd);
  close(otherFolderFd);
  close(folderItselfFd);
}

TEST(LumvexRunLock, AHolderKilledWithSigkillLeavesNothingBehind) {
  TempFolder folder;
  WriteRunFolder(folder);
  LockHolder holder(folder.Path());
  ASSERT_TRUE(holder.Holding());
  EXPECT_EQ(Plain(folder, {}).exitCode, 75);
  holder.Kill();
  const PlainRun run = Plain(folder, {});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(folder.Read(kHandOff), HandOffText("echo backup", 1));
}

TEST(RunHistory, AHistoryThatCannotBeWrittenChangesNoOutcome) {
  // Given twin folders, one with a directory where the history goes: the same start should
  // leave the same data files and hand-off file, say nothing, and end the same way.
  TempFolder plain;
  TempFolder blocked;
  WriteRunFolder(plain);
  WriteRunFolder(blocked);
  std::filesystem::create_directory(blocked.Path() / "lumvex.log");
  std::map<std::string, PlainRun> runs;
  for (const TempFolder* folder : {&plain, &blocked}) {
    LaunchOptions options = e2e::LumvexIn(*folder, {});
    if (!UseFakeStart(options, "@2024-06-15 09:00:00")) GTEST_SKIP() << "no libfaketime";
    runs[folder->Path().string()] = RunWithoutTerminal(options, OutputTo::kFile, 20s);
  }
  const PlainRun& a = runs[plain.Path().string()];
  const PlainRun& b = runs[blocked.Path().string()];
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(b.exitCode, 0);
  EXPECT_EQ(b.out + b.err, "");
  for (const char* name : {kFile1, kFile2, kHandOff}) {
    EXPECT_EQ(plain.Read(name), blocked.Read(name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(blocked.Path() / "lumvex.log"));
  // The plain folder's history, as the run left it.
  EXPECT_EQ(Lines(plain.Read("lumvex.log")),
            (std::vector<std::string>{"2024-06-15 09:00:00 item 1 \"Backup\": handed off"}));
}

TEST(FirstRun, AFolderWithoutDataFilesSaysHowToMakeOne) {
  TempFolder folder;
  const PlainRun run = Plain(folder, {});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "\nError 53  at pgm-ctr: 110 \nlumvex: lumvex.d1 is missing in " +
                         std::filesystem::canonical(folder.Path()).string() +
                         "; to make a run folder, copy the starter files: cp " +
                         LUMVEX_STARTER_DIR + "/lumvex.d? " + LUMVEX_STARTER_DIR + "/lx.bat .\n");
  EXPECT_TRUE(folder.Names().empty());
}

TEST(NoTerminal, NothingDueStartsEndWithoutTheExitingWait) {
  // Ten nothing-due starts with no terminal took over ten seconds of "Exiting..." waits; now
  // nobody waits for them. The bound is a failure guard far above the work itself.
  TempFolder folder;
  ASSERT_TRUE(folder.Write(
      kFile1, FirstFileText("06-15-2024", 11855, 28800, 14400, {{"Backup", "H", "D"}})));
  ASSERT_TRUE(folder.Write(kFile2, SecondDataFile({"echo backup"})));
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) {
    LaunchOptions options = e2e::LumvexIn(folder, {});
    if (!UseFakeStart(options, "@2024-06-15 10:00:00")) GTEST_SKIP() << "no libfaketime";
    const PlainRun run = RunWithoutTerminal(options, OutputTo::kFile, 20s);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_EQ(run.out + run.err, "");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_FALSE(folder.Exists(kHandOff));
}

}  // namespace
}  // namespace lumvex::reliability
