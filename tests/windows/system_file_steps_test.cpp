// The Windows file steps that the run folder's saves are built from, each on a real folder, and
// the shared save over them: a pair whose second file cannot be replaced stands old again, and
// a save cut off between its moves is finished by the run lock's next holder.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

#include "platform/file_steps.h"
#include "platform/windows/file_steps.h"
#include "platform/windows/win32.h"
#include "store/pair_save.h"
#include "windows/scratch_folder.h"

namespace lumvex {
namespace {

using lumvex::testing::ScratchFolder;

// Holds a file open as another program would, sharing neither writes nor its removal, so that
// no move can replace it while the handle stands.
class HeldOpen {
 public:
  explicit HeldOpen(const std::string& path)
      : h_(::CreateFileW(windows::Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() { Release(); }
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  void Release() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

TEST(WindowsFileSteps, ALookTellsEachKindAndTheUsersOwnFilesAreTrusted) {
  // Given a file, a folder and nothing, we should see each for what it is, the file's size and
  // single name, and its owner (this user) trusted.
  ScratchFolder dir;
  dir.Put("file", "bytes\r\n");
  dir.MakeFolder("folder");
  FileSteps& steps = SystemFileSteps();
  FileFacts facts;
  ASSERT_EQ(steps.Look(dir / "file", facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kRegular);
  EXPECT_EQ(facts.size, 7u);
  EXPECT_EQ(facts.links, 1u);
  EXPECT_TRUE(steps.OwnerTrusted(facts.owner, dir.path()));
  ASSERT_EQ(steps.Look(dir / "folder", facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kFolder);
  ASSERT_EQ(steps.Look(dir / "nothing", facts), 0);
  EXPECT_EQ(facts.kind, FileKind::kMissing);
}

TEST(WindowsFileSteps, AnOwnFileIsReadOnlyWhenItIsOneRegularFileWithinTheBound) {
  // Given a file of one name, one with a second name, a folder and an oversized file, we
  // should read the first alone.
  ScratchFolder dir;
  dir.Put("own", "mine");
  dir.Put("linked", "two names");
  ASSERT_TRUE(::CreateHardLinkW(windows::Wide(dir / "other-name").c_str(),
                                windows::Wide(dir / "linked").c_str(), nullptr));
  dir.MakeFolder("folder");
  dir.Put("large", std::string(kMaxFolderFileBytes + 1, 'x'));
  FileSteps& steps = SystemFileSteps();
  std::string bytes;
  EXPECT_TRUE(steps.ReadOwnFile(dir / "own", dir.path(), bytes));
  EXPECT_EQ(bytes, "mine");
  for (const char* refused : {"linked", "folder", "large", "missing"}) {
    EXPECT_FALSE(steps.ReadOwnFile(dir / refused, dir.path(), bytes)) << refused;
    EXPECT_EQ(bytes, "") << refused;
  }
}

TEST(WindowsFileSteps, TheRenamesReplaceOrRefuseToAndRemoveNamesWhatIsMissing) {
  // Given two files, we should see a rename without replacing refused while the name is taken
  // and done once it is free, a rename over one replace it, and a removal of nothing fail as
  // a missing file.
  ScratchFolder dir;
  dir.Put("a", "A");
  dir.Put("b", "B");
  FileSteps& steps = SystemFileSteps();
  int error = 0;
  EXPECT_EQ(steps.RenameNoReplace(dir / "a", dir / "b", error), NoReplace::kTaken);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(dir.Bytes("b"), "B");
  EXPECT_EQ(steps.RenameNoReplace(dir / "a", dir / "c", error), NoReplace::kDone);
  EXPECT_EQ(dir.Bytes("c"), "A");
  EXPECT_FALSE(dir.Has("a"));
  EXPECT_EQ(steps.RenameOver(dir / "c", dir / "b"), 0);
  EXPECT_EQ(dir.Bytes("b"), "A");
  EXPECT_EQ(steps.Remove(dir / "c"), ENOENT);
  EXPECT_EQ(steps.Meaning(ENOENT), FileError::kFileNotFound);
  EXPECT_EQ(steps.Words(EACCES), "Permission denied");
  EXPECT_EQ(steps.LinkTarget(dir / "b"), dir / "b");
}

TEST(WindowsFileSteps, ATemporaryTakesThePlaceOfWhateverStoodAtItsName) {
  // Given a longer file at the temporary's name, we should find exactly the new bytes.
  ScratchFolder dir;
  dir.Put(".t", "a much longer old text");
  EXPECT_EQ(SystemFileSteps().WriteTemporary(dir / ".t", dir / "t", "new"), 0);
  EXPECT_EQ(dir.Bytes(".t"), "new");
}

const std::vector<std::string> kPair = {"lumvex.d1", "lumvex.d2"};

TEST(WindowsPairSave, ASecondFileThatCannotBeReplacedLeavesTheOldPair) {
  // Given data file 2 held open by another program throughout, we should see the save fail on
  // it, data file 1 put back, no leftovers, and words that say nothing was saved.
  ScratchFolder dir;
  dir.Put("lumvex.d1", "old 1");
  dir.Put("lumvex.d2", "old 2");
  PairSave files(SystemFileSteps(), dir.path());
  HeldOpen held(dir / "lumvex.d2");
  ASSERT_TRUE(held.ok());
  size_t failed = 9;
  int error = 0;
  std::string reason;
  EXPECT_NE(files.ReplaceTogether({{"lumvex.d1", "new 1"}, {"lumvex.d2", "new 2"}}, failed, error,
                                  reason),
            FileError::kOk);
  held.Release();
  EXPECT_EQ(failed, 1u);
  EXPECT_EQ(reason,
            "cannot replace lumvex.d2: Permission denied; the files replaced before it were put "
            "back, so nothing was saved");
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "old 1");
  EXPECT_EQ(dir.Bytes("lumvex.d2"), "old 2");
  EXPECT_EQ(files.FindCutOffSave(kPair), CutOffSave::kNone);
  for (const char* left :
       {".lumvex.d1.lumvex-new", ".lumvex.d2.lumvex-new", ".lumvex.d1.lumvex-old",
        ".lumvex.d2.lumvex-old", ".lumvex-pending-save"}) {
    EXPECT_FALSE(dir.Has(left)) << left;
  }
}

TEST(WindowsPairSave, ASaveCutOffBetweenItsMovesIsFinishedByTheNextHolder) {
  // Given data file 2 held open throughout the save and data file 1 held open as soon as it
  // stands new, so that the save can neither finish nor go back, we should find its note left
  // for the next start, and that start's tidy-up finishing the pair once both are let go.
  ScratchFolder dir;
  dir.Put("lumvex.d1", "old 1");
  dir.Put("lumvex.d2", "old 2");
  HeldOpen second(dir / "lumvex.d2");
  ASSERT_TRUE(second.ok());
  std::atomic<bool> done{false};
  std::atomic<bool> firstHeld{false};
  std::thread holder([&] {
    while (!done) {
      if (dir.Bytes("lumvex.d1") == "new 1") {
        HeldOpen first(dir / "lumvex.d1");
        if (first.ok()) {
          firstHeld = true;
          while (!done) ::Sleep(5);
          return;
        }
      }
      ::Sleep(2);
    }
  });
  size_t failed = 9;
  int error = 0;
  std::string reason;
  {
    PairSave files(SystemFileSteps(), dir.path());
    files.ReplaceTogether({{"lumvex.d1", "new 1"}, {"lumvex.d2", "new 2"}}, failed, error, reason);
  }
  done = true;
  holder.join();
  second.Release();
  ASSERT_TRUE(firstHeld) << reason;
  EXPECT_TRUE(reason.ends_with("the next start finishes or undoes the save")) << reason;
  PairSave next(SystemFileSteps(), dir.path());
  EXPECT_EQ(next.FindCutOffSave(kPair), CutOffSave::kToFinish);
  EXPECT_EQ(next.Tidy(kPair), "");
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "new 1");
  EXPECT_EQ(dir.Bytes("lumvex.d2"), "new 2");
  EXPECT_EQ(next.FindCutOffSave(kPair), CutOffSave::kNone);
}

}  // namespace
}  // namespace lumvex
