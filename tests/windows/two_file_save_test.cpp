// The save of several files as one on Windows: whole or not at all, and a save cut off between
// its moves completed from its record by the run lock's next holder, only with the versions the
// record names.
#include "platform/windows/two_file_save.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/windows/windows_platform.h"
#include "windows/scratch_folder.h"

namespace lumvex::windows {
namespace {

using lumvex::testing::ScratchFolder;

const std::vector<std::string> kNames = {"lumvex.d1", "lumvex.d2", "lxshell.bat"};

void PutOldPair(const ScratchFolder& dir) {
  dir.Put("lumvex.d1", "old 1");
  dir.Put("lumvex.d2", "old 2");
}

TEST(TwoFileSave, APairIsReplacedAndLeavesNothingBeside) {
  // Given an old pair, we should find the new pair and no temporary or record.
  ScratchFolder dir;
  PutOldPair(dir);
  size_t failed = 9;
  std::string reason;
  EXPECT_EQ(ReplaceFilesTogether(dir.path(), {{"lumvex.d1", "new 1"}, {"lumvex.d2", "new 2"}},
                                 failed, reason),
            FileError::kOk);
  EXPECT_EQ(reason, "");
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "new 1");
  EXPECT_EQ(dir.Bytes("lumvex.d2"), "new 2");
  for (const char* left : {".lumvex.d1.lumvex-new", ".lumvex.d2.lumvex-new", kPendingSaveRecord}) {
    EXPECT_FALSE(dir.Has(left)) << left;
  }
  EXPECT_EQ(FindCutOffSave(dir.path(), kNames), CutOffSave::kNone);
}

TEST(TwoFileSave, AFailedSecondWriteLeavesTheOldPairAndNoLeftovers) {
  // Given the second temporary's name taken by a folder, we should get the failure for the
  // second file, the old pair and no temporary of the first.
  ScratchFolder dir;
  PutOldPair(dir);
  dir.MakeFolder(".lumvex.d2.lumvex-new");
  size_t failed = 9;
  std::string reason;
  EXPECT_NE(ReplaceFilesTogether(dir.path(), {{"lumvex.d1", "new 1"}, {"lumvex.d2", "new 2"}},
                                 failed, reason),
            FileError::kOk);
  EXPECT_EQ(failed, 1u);
  EXPECT_TRUE(reason.starts_with("cannot write the new lumvex.d2 (.lumvex.d2.lumvex-new): "))
      << reason;
  EXPECT_TRUE(reason.ends_with("; nothing was saved")) << reason;
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "old 1");
  EXPECT_EQ(dir.Bytes("lumvex.d2"), "old 2");
  EXPECT_FALSE(dir.Has(".lumvex.d1.lumvex-new"));
  EXPECT_FALSE(dir.Has(kPendingSaveRecord));
}

struct CutOff {
  const char* what;
  bool firstMoved;    // the save was cut off after its first move
  bool recordWhole;   // the record got its last line
  bool secondIsOurs;  // the second temporary holds the version the record names
  const char* d1;
  const char* d2;
};

TEST(TwoFileSave, ACutOffSaveIsCompletedOnlyWithTheVersionsItsRecordNames) {
  // Given a save cut off at each point, we should find the new pair where the record was whole,
  // the old one where it was not, and a temporary of another version never moved in.
  const CutOff cases[] = {
      {"before any move", false, true, true, "new 1", "new 2"},
      {"between the moves", true, true, true, "new 1", "new 2"},
      {"while the record was written", false, false, true, "old 1", "old 2"},
      {"another version beside", true, true, false, "new 1", "old 2"},
  };
  for (const CutOff& c : cases) {
    ScratchFolder dir;
    PutOldPair(dir);
    std::string record = PendingSaveText({{"lumvex.d1", "new 1"}, {"lumvex.d2", "new 2"}});
    if (!c.recordWhole) record.resize(record.size() - 4);
    dir.Put(kPendingSaveRecord, record);
    if (c.firstMoved) {
      dir.Put("lumvex.d1", "new 1");
    } else {
      dir.Put(".lumvex.d1.lumvex-new", "new 1");
    }
    dir.Put(".lumvex.d2.lumvex-new", c.secondIsOurs ? "new 2" : "new 2, other");
    EXPECT_EQ(FindCutOffSave(dir.path(), kNames),
              c.recordWhole ? CutOffSave::kToFinish : CutOffSave::kLeftOver)
        << c.what;
    CompleteCutOffSave(dir.path(), kNames);
    RemoveLeftoverTemporaries(dir.path(), kNames);
    EXPECT_EQ(dir.Bytes("lumvex.d1"), c.d1) << c.what;
    EXPECT_EQ(dir.Bytes("lumvex.d2"), c.d2) << c.what;
    EXPECT_FALSE(dir.Has(kPendingSaveRecord)) << c.what;
    EXPECT_FALSE(dir.Has(".lumvex.d1.lumvex-new")) << c.what;
    EXPECT_FALSE(dir.Has(".lumvex.d2.lumvex-new")) << c.what;
  }
}

TEST(TwoFileSave, ARecordNeverMovesAFileTheProgramDoesNotName) {
  // Given a record that names a file outside the program's own names, with its temporary beside,
  // we should move nothing to that name.
  ScratchFolder dir;
  dir.Put(kPendingSaveRecord, PendingSaveText({{"other.txt", "planted"}}));
  dir.Put(".other.txt.lumvex-new", "planted");
  CompleteCutOffSave(dir.path(), kNames);
  EXPECT_FALSE(dir.Has("other.txt"));
  EXPECT_FALSE(dir.Has(kPendingSaveRecord));
}

TEST(TwoFileSave, OnlyTheRunLocksHolderCompletesACutOffSave) {
  // Given a cut-off save, we should see a platform without the lock leave it, and one that has
  // taken the lock complete it.
  ScratchFolder dir;
  PutOldPair(dir);
  dir.Put(kPendingSaveRecord, PendingSaveText({{"lumvex.d1", "new 1"}, {"lumvex.d2", "new 2"}}));
  dir.Put(".lumvex.d1.lumvex-new", "new 1");
  dir.Put(".lumvex.d2.lumvex-new", "new 2");
  WindowsPlatform platform(dir.path());
  EXPECT_EQ(platform.FindCutOffSave(kNames), CutOffSave::kToFinish);
  platform.RemoveLeftoverTemporaries(kNames);
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "old 1");
  ASSERT_EQ(platform.TakeRunLock(), RunLockState::kHeld);
  platform.RemoveLeftoverTemporaries(kNames);
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "new 1");
  EXPECT_EQ(dir.Bytes("lumvex.d2"), "new 2");
  EXPECT_EQ(platform.FindCutOffSave(kNames), CutOffSave::kNone);
}

}  // namespace
}  // namespace lumvex::windows
