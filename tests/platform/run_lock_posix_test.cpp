// The run lock's file: private to its owner, so that nobody else can hold a folder's runs off,
// whatever the folder's own mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/run_lock.h"
#include "store/hand_off_file.h"
#include "store/run_folder.h"

namespace lumvex {
namespace {

namespace fs = std::filesystem;

class PosixRunLock : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumvex-lock-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  TakenRunLock Take() const {
    return SystemRunLock().Take(LockFile().string(), (folder_ / kHandOffFile).string());
  }
  // What a start in another process finds: the state the lock answers there.
  RunLockState StateInAnotherProcess() const {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(static_cast<int>(Take().state));
    int status = 0;
    ::waitpid(pid, &status, 0);
    return static_cast<RunLockState>(WEXITSTATUS(status));
  }
  fs::path LockFile() const { return folder_ / kRunLockFile; }

  fs::path folder_;
};

TEST_F(PosixRunLock, IsTakenOnAFileOnlyTheOwnerCanOpen) {
  // Given an open 0755 folder, we should see the lock taken on a plain file in it of mode 0600,
  // whatever the umask, and refused to a second taker while it is held.
  ::chmod(folder_.c_str(), 0755);
  const mode_t umask = ::umask(0);
  const TakenRunLock lock = Take();
  ::umask(umask);
  ASSERT_EQ(lock.state, RunLockState::kHeld);
  struct stat st {};
  ASSERT_EQ(::lstat(LockFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(StateInAnotherProcess(), RunLockState::kHeldElsewhere);
  ::close(lock.handle);
  EXPECT_EQ(StateInAnotherProcess(), RunLockState::kHeld);
}

TEST_F(PosixRunLock, AFlockOnTheFolderItselfHoldsNothing) {
  // Given someone holding a flock on the folder (anyone who can open it can), we should still
  // take the run lock.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(::flock(dir, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(StateInAnotherProcess(), RunLockState::kHeld);
  ::close(dir);
}

TEST_F(PosixRunLock, AnOwnLockFileOpenToOthersIsMadePrivate) {
  std::ofstream(LockFile()) << "";
  ::chmod(LockFile().c_str(), 0666);
  EXPECT_EQ(StateInAnotherProcess(), RunLockState::kHeld);
  struct stat st {};
  ASSERT_EQ(::stat(LockFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PosixRunLock, WhatIsNoPlainFileOfThisUserIsNoLock) {
  // Given in the lock file's place a link, a folder or a FIFO (or, as root, a file of another
  // user), we should see no lock taken on it and nothing waited for or followed.
  struct Case {
    const char* what;
    void (*make)(const fs::path& path, const fs::path& folder);
  } cases[] = {
      {"symbolic link",
       [](const fs::path& path, const fs::path& folder) {
         std::ofstream(folder / "target") << "";
         fs::create_symlink(folder / "target", path);
       }},
      {"folder", [](const fs::path& path, const fs::path&) { fs::create_directory(path); }},
      {"FIFO", [](const fs::path& path, const fs::path&) { ::mkfifo(path.c_str(), 0600); }},
      {"another user's file",
       [](const fs::path& path, const fs::path&) {
         std::ofstream(path) << "";
         if (::chown(path.c_str(), 65534, 65534) != 0) fs::remove(path);
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(LockFile());
    fs::remove_all(folder_ / "target");
    c.make(LockFile(), folder_);
    if (!fs::exists(fs::symlink_status(LockFile()))) continue;  // not root: no other owner
    EXPECT_EQ(StateInAnotherProcess(), RunLockState::kUnavailable) << c.what;
  }
}

}  // namespace
}  // namespace lumvex
