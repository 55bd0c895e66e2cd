// Appends to the run history file on the disk: one line per append, the rotation past 1 MiB that
// only the run lock's holder makes, and failures that change nothing.
#include "store/history_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/file_steps.h"
#include "support/unprivileged.h"

namespace lumvex {
namespace {

namespace fs = std::filesystem;

// Each test runs AppendHistoryLine on a real folder made for it under the system's temporary
// directory. Put and Read take names relative to that folder and work in binary, so sizes and
// escapes are compared byte for byte. No test looks at a result from AppendHistoryLine: success or
// refusal shows only in what the folder holds afterwards. Its last argument says whether the run
// lock is held, which decides both whether a full history is rotated and whether a new one may be
// started in a folder without data file 1.
class HistoryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumvex-history-XXXXXX").string();
    // mkdtemp writes the real name over the X's, so it needs a writable buffer, and the folder's
    // name is known only after it succeeds.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // Entries cannot be unlinked from a folder without write and search permission, so the owner's
    // rights are set first. The error-code overloads keep a failed clean-up from throwing.
    fs::permissions(folder, fs::perms::owner_all, ec);
    fs::remove_all(folder, ec);
  }
  void Put(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call. Existing content is replaced.
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) {
    // A missing file reads as an empty string, the same as an empty one; use Has to tell them
    // apart.
    std::ifstream in(folder + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Has(const std::string& name) { return fs::exists(folder + "/" + name); }

  std::string folder;
};

TEST_F(HistoryFile, AppendsOneLineEachTime) {
  AppendHistoryLine(SystemFileSteps(), folder, "2024-06-15 09:00:00 new run day opened", true);
  AppendHistoryLine(SystemFileSteps(), folder, "2024-06-15 09:00:03 item 1 \"a\": handed off",
                    true);
  EXPECT_EQ(Read(kHistoryFile),
            "2024-06-15 09:00:00 new run day opened\n"
            "2024-06-15 09:00:03 item 1 \"a\": handed off\n");
  struct stat st {};
  ASSERT_EQ(::stat((folder + "/" + kHistoryFile).c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(HistoryFile, RotatesAtOneMebibyteOnlyUnderTheLock) {
  const std::string full(static_cast<size_t>(kHistoryRotateBytes), 'x');
  struct Case {
    size_t size;
    bool lockHeld;
    bool rotated;
  } cases[] = {
      {full.size() - 1, true, false},
      {full.size(), true, true},
      {full.size() + 100, true, true},
      {full.size() + 100, false, false},
  };
  for (const Case& c : cases) {
    Put(kHistoryFile, std::string(c.size, 'x'));
    Put(kOldHistoryFile, "an older history\n");
    AppendHistoryLine(SystemFileSteps(), folder, "new line", c.lockHeld);
    if (c.rotated) {
      EXPECT_EQ(Read(kHistoryFile), "new line\n") << c.size;
      EXPECT_EQ(Read(kOldHistoryFile), std::string(c.size, 'x')) << c.size;
    } else {
      EXPECT_EQ(Read(kHistoryFile), std::string(c.size, 'x') + "new line\n") << c.size;
      EXPECT_EQ(Read(kOldHistoryFile), "an older history\n") << c.size;
    }
  }
}

TEST_F(HistoryFile, WithoutTheLockOnlyARunFolderGetsAHistory) {
  // A start refused in a folder that holds no data file 1 leaves no file there.
  AppendHistoryLine(SystemFileSteps(), folder, "refused", false);
  EXPECT_FALSE(Has(kHistoryFile));
  Put("lumvex.d1", "");
  AppendHistoryLine(SystemFileSteps(), folder, "refused", false);
  EXPECT_EQ(Read(kHistoryFile), "refused\n");
}

TEST_F(HistoryFile, WhatIsNoPlainFileIsLeftAlone) {
  // A directory or a FIFO in its place: nothing is written and nothing hangs or fails loudly.
  fs::create_directory(folder + "/" + kHistoryFile);
  AppendHistoryLine(SystemFileSteps(), folder, "line", true);
  EXPECT_TRUE(fs::is_directory(folder + "/" + kHistoryFile));
  EXPECT_TRUE(fs::is_empty(folder + "/" + kHistoryFile));
  fs::remove(folder + "/" + kHistoryFile);

  ASSERT_EQ(::mkfifo((folder + "/" + kHistoryFile).c_str(), 0600), 0);
  AppendHistoryLine(SystemFileSteps(), folder, "line", true);  // no reader: must not block
  fs::remove(folder + "/" + kHistoryFile);
}

TEST_F(HistoryFile, ControlCharactersAreWrittenEscaped) {
  struct Case {
    std::string line;
    std::string written;
  } cases[] = {
      {"item 1 \"plain, \\ and \xc3\xa9\": done", "item 1 \"plain, \\ and \xc3\xa9\": done"},
      {"item 2 \"two\r\nlines\": done", "item 2 \"two\\x0d\\x0alines\": done"},
      {"item 3 \"\x1b[2Jred\x1b[0m\": failed", "item 3 \"\\x1b[2Jred\\x1b[0m\": failed"},
      {std::string("a\0b\tc\x7f\x1f", 7), "a\\x00b\\x09c\\x7f\\x1f"},
  };
  for (const Case& c : cases) {
    fs::remove(folder + "/" + kHistoryFile);
    AppendHistoryLine(SystemFileSteps(), folder, c.line, true);
    EXPECT_EQ(Read(kHistoryFile), c.written + "\n");
  }
}

TEST_F(HistoryFile, ALinkedHistoryIsNeitherWrittenThroughNorRotated) {
  const std::string full(static_cast<size_t>(kHistoryRotateBytes), 'x');
  for (const bool lockHeld : {true, false}) {
    Put("lumvex.d1", "");
    Put("kept.txt", full);
    ASSERT_EQ(::symlink("kept.txt", (folder + "/" + kHistoryFile).c_str()), 0);
    AppendHistoryLine(SystemFileSteps(), folder, "line", lockHeld);
    EXPECT_TRUE(fs::is_symlink(folder + "/" + kHistoryFile)) << lockHeld;
    EXPECT_FALSE(Has(kOldHistoryFile)) << lockHeld;
    EXPECT_EQ(Read("kept.txt"), full) << lockHeld;
    fs::remove(folder + "/" + kHistoryFile);
  }
  // A link that points nowhere is not made into a file either.
  ASSERT_EQ(::symlink("nowhere.txt", (folder + "/" + kHistoryFile).c_str()), 0);
  AppendHistoryLine(SystemFileSteps(), folder, "line", true);
  EXPECT_FALSE(Has("nowhere.txt"));
}

TEST_F(HistoryFile, AHardLinkedHistoryIsNeitherWrittenThroughNorRotated) {
  // Given lumvex.log a second name of another file (one short, one past the rotation size), we
  // should leave that file's bytes and its two names as they were, with or without the lock.
  const std::string full(static_cast<size_t>(kHistoryRotateBytes), 'x');
  for (const std::string& bytes : {std::string("precious\n"), full}) {
    for (const bool lockHeld : {true, false}) {
      SCOPED_TRACE(std::to_string(bytes.size()) + (lockHeld ? " locked" : " unlocked"));
      Put("lumvex.d1", "");
      Put("precious.txt", bytes);
      ASSERT_EQ(::link((folder + "/precious.txt").c_str(), (folder + "/" + kHistoryFile).c_str()),
                0);
      AppendHistoryLine(SystemFileSteps(), folder, "line", lockHeld);
      EXPECT_EQ(Read("precious.txt"), bytes);
      EXPECT_FALSE(Has(kOldHistoryFile));
      struct stat st {};
      ASSERT_EQ(::stat((folder + "/" + kHistoryFile).c_str(), &st), 0);
      EXPECT_EQ(st.st_nlink, 2u);
      fs::remove(folder + "/" + kHistoryFile);
    }
  }
}

TEST_F(HistoryFile, ReadOnlyHistoryIsLeftAlone) {
  // Given a history file that its owner may only read, an append should leave it as it is (as
  // root, the append runs as nobody, who owns folder and file, since root passes every mode).
  Put(kHistoryFile, "old\n");
  const std::string history = folder + "/" + kHistoryFile;
  ASSERT_TRUE(testing::GiveToUnprivileged(folder));
  ASSERT_TRUE(testing::GiveToUnprivileged(history));
  fs::permissions(history, fs::perms::owner_read);
  for (const bool lockHeld : {true, false}) {
    EXPECT_EQ(testing::AsUnprivileged(folder,
                                      [lockHeld] {
                                        AppendHistoryLine(SystemFileSteps(), ".", "line", lockHeld);
                                        return 0;
                                      }),
              0);
    EXPECT_EQ(Read(kHistoryFile), "old\n") << lockHeld;
  }
}

}  // namespace
}  // namespace lumvex
