// The chain at its edges, against the real binaries: a refused start beside a history that is
// no plain file, one run at a time in a folder that can be written but not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/run_lock.h"
#include "reliability/reliability_support.h"
#include "store/exit_status.h"
#include "store/hand_off_file.h"
#include "store/run_folder.h"
#include "support/run_lock_file.h"
#include "support/unprivileged.h"

namespace lumvex::reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::AsUnprivileged;
using testing::GiveToUnprivileged;

// Holds the folder's run lock as a running chain does, for the life of the object.
class HeldFolder {
 public:
  explicit HeldFolder(const fs::path& folder)
      : fd_(lumvex::testing::OpenRunLockFile(folder.string())) {}
  ~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Held() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

 private:
  int fd_;
};

TEST(HistoryWriter, ARefusedStartNeitherWaitsOnNorWritesThroughWhatIsNoPlainLog) {
  // Given a run going on and lumvex.log a FIFO (no reader) or a symbolic link to a file, we
  // should see a second lxcmd refused at once with 75, and nothing written through the link.
  struct Case {
    const char* what;
    std::function<bool(const TempFolder&)> make;
  } cases[] = {
      {"fifo",
       [](const TempFolder& f) { return ::mkfifo((f.Path() / "lumvex.log").c_str(), 0600) == 0; }},
      {"link",
       [](const TempFolder& f) {
         return f.Write("elsewhere.txt", "kept\n") &&
                ::symlink("elsewhere.txt", (f.Path() / "lumvex.log").c_str()) == 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lx.bat"));
    ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lumvex.d1"));
    ASSERT_TRUE(folder.CopyIn(LUMVEX_DIST_DIR "/lumvex.d2"));
    ASSERT_TRUE(c.make(folder));
    HeldFolder running(folder.Path());
    ASSERT_TRUE(running.Held());
    const PlainRun run = RunWithoutTerminal(e2e::LauncherIn(folder), OutputTo::kFile, 10s);
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 75) << run.err;
    struct stat st {};
    ASSERT_EQ(::lstat((folder.Path() / "lumvex.log").c_str(), &st), 0);
    EXPECT_FALSE(S_ISREG(st.st_mode));
    if (folder.Exists("elsewhere.txt")) {
      EXPECT_EQ(folder.Read("elsewhere.txt"), "kept\n");
    }
  }
}

// A run folder with one high-priority item that leaves a mark.
void MakeOneItemFolder(const TempFolder& folder) {
  ASSERT_TRUE(
      folder.Write(kFile1, FirstFileText("01-01-1992", 1, 0, 14400, {{"Marks", "H", "N"}})));
  ASSERT_TRUE(folder.Write(kFile2, SecondDataFile({"echo x > mark.txt"})));
}

TEST(HandOffStop, CtrlCJustAfterTheBatchFileIsWrittenEndsAsAHandOffEnds) {
  // Given lumvex held just after the rename that puts lxshell.bat in place and a SIGINT sent to
  // it there, we should see it end with status 0 as a hand-off ends (the launcher then runs
  // the item), not as stopped while the batch file stands ready to run.
  long renameStep = 0;
  {
    TempFolder folder, logFolder;
    MakeOneItemFolder(folder);
    const std::string log = (logFolder.Path() / "steps").string();
    PtyTerminal term;
    LaunchOptions options = e2e::LumvexIn(folder, {"/1"});
    AddPreload(options, "stop_at_step", {{"LUMVEX_STEP_LOG", log}});
    ASSERT_TRUE(term.Start(options)) << term.Error();
    ASSERT_TRUE(term.WaitForExit(20s).ExitedWith(0)) << term.ScreenDump();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find(" rename ") != std::string::npos && line.ends_with(" lxshell.bat")) {
        renameStep = std::atol(line.c_str());
      }
    }
  }
  ASSERT_GT(renameStep, 0);
  TempFolder folder;
  MakeOneItemFolder(folder);
  PtyTerminal term;
  LaunchOptions options = e2e::LumvexIn(folder, {"/1"});
  AddPreload(options, "stop_at_step", {{"LUMVEX_STOP_AT_STEP", std::to_string(renameStep + 1)}});
  ASSERT_TRUE(term.Start(options)) << term.Error();
  ASSERT_TRUE(WaitUntilStopped(term, 20s)) << term.ScreenDump();
  ASSERT_TRUE(folder.Exists(kHandOff));
  ASSERT_TRUE(term.SendSignal(SIGINT));
  ASSERT_TRUE(term.SendSignal(SIGCONT));
  const ExitResult exit = term.WaitForExit(20s);
  EXPECT_TRUE(exit.ExitedWith(0)) << exit.Describe();
  EXPECT_TRUE(folder.Exists(kHandOff));
  EXPECT_NE(folder.Read("lumvex.log").value_or("").find("\"Marks\": handed off"),
            std::string::npos);
}

TEST(FolderLockEdges, AFolderThatCanBeWrittenButNotReadStillHasOneRunAtATime) {
  // Given a run folder of mode 0300 (written and entered, not listed), we should see the first
  // start hold the lock and a second one, while the first holds it, be told that it is held.
  TempFolder folder;
  ASSERT_TRUE(GiveToUnprivileged(folder.Path().string()));
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0300), 0);
  const std::string path = folder.Path().string();
  int holding[2], release[2];
  ASSERT_EQ(::pipe(holding), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t first = ::fork();
  ASSERT_GE(first, 0);
  if (first == 0) {
    ::_exit(AsUnprivileged(path, [&] {
      const char state = static_cast<char>(
          SystemRunLock().Take(std::string("./") + kRunLockFile, kHandOffFile).state);
      if (::write(holding[1], &state, 1) != 1) return 1;
      char ignored;
      return ::read(release[0], &ignored, 1) >= 0 ? 0 : 1;
    }));
  }
  char firstState = -1;
  ASSERT_EQ(::read(holding[0], &firstState, 1), 1);
  const int second = AsUnprivileged(path, [&] {
    return static_cast<int>(
        SystemRunLock().Take(std::string("./") + kRunLockFile, kHandOffFile).state);
  });
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  int status = 0;
  ::waitpid(first, &status, 0);
  for (int fd : {holding[0], holding[1], release[0], release[1]}) ::close(fd);
  ::chmod(folder.Path().c_str(), 0700);
  EXPECT_EQ(firstState, static_cast<char>(RunLockState::kHeld));
  EXPECT_EQ(second, static_cast<int>(RunLockState::kHeldElsewhere));
}

// Given the desktop script, which cannot include the programs' table of statuses, we should
// find it names the very status that a start refused by another run ends with.
TEST(ExitStatuses, TheDesktopScriptKnowsTheRunGoingOnStatus) {
  std::ifstream script(std::string(LUMVEX_DIST_DIR) + "/lumvex-desktop");
  ASSERT_TRUE(script) << "dist/lumvex-desktop";
  std::string line;
  std::string named;
  while (std::getline(script, line)) {
    if (line.rfind("run_going_on=", 0) == 0) named = line.substr(13);
  }
  EXPECT_EQ(named, std::to_string(kExitRunGoingOn));
}

}  // namespace
}  // namespace lumvex::reliability
