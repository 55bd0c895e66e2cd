// The run lock on Windows: the record in the lock file, the rule that reads it, and two starts
// in two processes, alone and in a chain run by cmd.exe.
#include "platform/windows/chain_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/run_lock.h"
#include "windows/platform_in.h"
#include "windows/scratch_folder.h"

namespace lumvex::windows {
namespace {

using lumvex::testing::ScratchFolder;

TEST(ChainLock, TheRecordReadsBackAndAnythingElseIsNoRecord) {
  // Given a record written out, we should read the same marks back; given damaged text, none.
  const ChainLockRecord record{{1234, 133500000000000000ull}, {77, 133500000000000001ull}};
  const std::string text = ChainLockText(record);
  EXPECT_EQ(text, "chain 1234 133500000000000000\r\nholder 77 133500000000000001\r\n");
  EXPECT_EQ(ParseChainLock(text), record);
  for (const char* bad :
       {"", "chain 1 2\r\n", "chain 1 2\r\nholder 3\r\n", "chain x 2\r\nholder 3 4\r\n",
        "chain 1 2\r\nholder 3 4\r\nmore", "chain 99999999999 2\r\nholder 3 4\r\n"}) {
    EXPECT_EQ(ParseChainLock(bad), std::nullopt) << bad;
  }
}

TEST(ChainLock, TheRuleRefusesWhileAHolderOrAChainWithAnItemRunningLives) {
  // Given each state of the record's processes and of the hand-off file, we should take, join
  // or refuse as the rule says.
  const ProcessMark ourCmd{10, 100};
  const ProcessMark otherCmd{11, 101};
  const ChainLockRecord ours{ourCmd, {20, 200}};
  const ChainLockRecord theirs{otherCmd, {21, 201}};
  const ChainLockRecord noChain{{}, {22, 202}};
  struct Case {
    const char* what;
    std::optional<ChainLockRecord> found;
    bool chainAlive, holderAlive, handOff;
    ChainLockVerdict verdict;
  } cases[] = {
      {"no record", std::nullopt, false, false, false, ChainLockVerdict::kTake},
      {"a holder still running", theirs, true, true, false, ChainLockVerdict::kRefuse},
      {"a holder of our own chain running", ours, true, true, true, ChainLockVerdict::kRefuse},
      {"another chain's item running", theirs, true, false, true, ChainLockVerdict::kRefuse},
      {"our chain's item ran", ours, true, false, true, ChainLockVerdict::kJoin},
      {"another chain ended its items", theirs, true, false, false, ChainLockVerdict::kTake},
      {"another chain's cmd.exe gone", theirs, false, false, true, ChainLockVerdict::kTake},
      {"a start outside any chain ended", noChain, false, false, true, ChainLockVerdict::kTake},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideChainLock(c.found, ourCmd, c.chainAlive, c.holderAlive, c.handOff), c.verdict)
        << c.what;
  }
}

TEST(ChainLock, ThisProcessIsRunningAndAnEndedOrReusedIdIsNot) {
  // Given this process's mark, the same id with another start time, and id 0, we should see only
  // the first as running.
  const ProcessMark self = ThisProcess();
  EXPECT_NE(self.started, 0u);
  EXPECT_TRUE(IsRunning(self));
  EXPECT_FALSE(IsRunning({self.pid, self.started + 1}));
  EXPECT_FALSE(IsRunning({}));
}

// A process started with a command line, ended when the test is done with it.
class Started {
 public:
  explicit Started(std::wstring commandLine) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    ok_ = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           nullptr, &si, &info_);
  }
  ~Started() {
    if (!ok_) return;
    if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
      ::TerminateProcess(info_.hProcess, 1);
    }
    ::CloseHandle(info_.hProcess);
    ::CloseHandle(info_.hThread);
  }
  bool ok() const { return ok_; }
  // The exit code once it has ended within `ms`, or -1.
  long Ended(DWORD ms) {
    if (::WaitForSingleObject(info_.hProcess, ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    ::GetExitCodeProcess(info_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  BOOL ok_ = FALSE;
  PROCESS_INFORMATION info_{};
};

std::wstring ThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::wstring(path, n);
}

std::wstring WideOf(const std::string& s) {
  return std::wstring(s.begin(), s.end());
}

bool WaitForFile(const ScratchFolder& dir, const std::string& name, size_t lines = 1) {
  for (int waited = 0; waited < 20000; waited += 10) {
    const std::string text = dir.Bytes(name);
    if (text != "<missing>" &&
        static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
      return true;
    }
    ::Sleep(10);
  }
  return false;
}

TEST(ChainLock, ASecondStartIsRefusedWhileTheFirstRunsAndTakesTheLockAfter) {
  // Given another process holding the lock, we should be refused while it runs and get the lock
  // once it has ended.
  ScratchFolder dir;
  Started holder(ThisProgram() + L" --hold-lock " + WideOf(dir.path()));
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(WaitForFile(dir, "taken"));
  EXPECT_EQ(dir.Bytes("taken"), "held\n");
  EXPECT_EQ(lumvex::testing::TakeRunLockIn(dir.path()), RunLockState::kHeldElsewhere);
  dir.Put("release", "");
  ASSERT_EQ(holder.Ended(20000), 0);
  EXPECT_EQ(lumvex::testing::TakeRunLockIn(dir.path()), RunLockState::kHeld);
}

TEST(ChainLock, StartsOfOneCmdChainShareTheLockAndAnotherStartIsRefusedWhileAnItemRuns) {
  // Given one cmd.exe that makes two starts in turn while the hand-off file is there, we should
  // see both hold the lock, a start from outside refused while that cmd.exe lives, and the lock
  // free again once no item is running.
  ScratchFolder dir;
  dir.Put("lxshell.bat", "@echo off\r\n");
  const std::wstring self = ThisProgram();
  const std::wstring folder = WideOf(dir.path());
  const std::wstring note = WideOf(dir / "notes");
  Started chain(L"cmd.exe /c " + self + L" --take-lock " + folder + L" " + note + L" & " + self +
                L" --take-lock " + folder + L" " + note + L" & " + self + L" --wait-for " +
                WideOf(dir / "release"));
  ASSERT_TRUE(chain.ok());
  ASSERT_TRUE(WaitForFile(dir, "notes", 2));
  EXPECT_EQ(dir.Bytes("notes"), "held\nheld\n");
  EXPECT_EQ(lumvex::testing::TakeRunLockIn(dir.path()), RunLockState::kHeldElsewhere);
  ::DeleteFileA((dir / "lxshell.bat").c_str());
  EXPECT_EQ(lumvex::testing::TakeRunLockIn(dir.path()), RunLockState::kHeld);
  dir.Put("release", "");
  EXPECT_EQ(chain.Ended(20000), 0);
}

TEST(ChainLock, AFolderWhoseLockFileCannotBeMadeRunsWithoutALock) {
  // Given a folder that does not exist, we should get no lock and no refusal.
  ScratchFolder dir;
  EXPECT_EQ(lumvex::testing::TakeRunLockIn(dir / "absent"), RunLockState::kUnavailable);
}

}  // namespace
}  // namespace lumvex::windows
