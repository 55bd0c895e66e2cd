// The plain line after a fatal report: which file, and why, from the failed step the platform
// noted or, without one, from the error itself.
#include "app/failure_reason.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "store/data_files.h"
#include "support/fake_platform.h"

namespace lumvex {
namespace {

using testing::FakePlatform;

TEST(FailureReason, NamesTheFileAndTheSystemsReason) {
  struct Case {
    const char* what;
    const char* failingRead;  // a file read first through the platform, or null
    FatalError error;
    std::string reason;
  } cases[] = {
      {"a folder in a data file's place",
       "lumvex.d1",
       {FileError::kPathFileAccessError, kStepOpenDataFile1},
       "cannot read lumvex.d1: Is a directory"},
      {"a missing data file",
       "lumvex.d2",
       {FileError::kFileNotFound, kStepOpenDataFile2},
       "lumvex.d2 is missing in <folder>"},
      {"removed before a save",
       "lumvex.d2",
       {FileError::kFileNotFound, kStepCheckDataFile2},
       "lumvex.d2 is missing in <folder>"},
      {"a refusal with no errno",
       nullptr,
       {FileError::kDiskFull, kStepWriteHandOffFile},
       "cannot replace lxshell.bat: disk full"},
      {"another file's failure is not this one's",
       "lumvex.d2",
       {FileError::kPermissionDenied, kStepSaveDataFile1},
       "cannot replace lumvex.d1: permission denied"},
      {"a data file cut short",
       nullptr,
       {kInputPastEnd, kStepReadDataFile2},
       "lumvex.d2 is damaged: it ends before all its fields"},
      {"changed on disk",
       nullptr,
       {FileError::kPathFileAccessError, kStepCheckDataFile2},
       "lumvex.d2 was changed by someone else since this start read it; nothing was saved"},
      {"no such item",
       nullptr,
       {kSlotOutOfRange, kStepSlotOutOfRange},
       "an item number outside 1 to 10 was given"},
  };
  for (const Case& c : cases) {
    FakePlatform fake;
    fake.PutFolder(kDataFile1);
    if (c.failingRead != nullptr) {
      std::string bytes;
      ASSERT_NE(fake.runFolder.ReadFile(c.failingRead, bytes), FileError::kOk) << c.what;
    }
    EXPECT_EQ(FailureReason(fake.runFolder, c.error), fake.NamingFolder(c.reason)) << c.what;
  }
}

TEST(FailureReason, ASuccessfulStepClearsTheLastFailure) {
  // Given a failed read and then one that works, the next error is not blamed on the first.
  FakePlatform fake;
  std::string bytes;
  ASSERT_EQ(fake.runFolder.ReadFile(kDataFile1, bytes), FileError::kFileNotFound);
  EXPECT_EQ(fake.runFolder.LastFileFailure().name, kDataFile1);
  fake.PutFile(kDataFile1, "x");
  ASSERT_EQ(fake.runFolder.ReadFile(kDataFile1, bytes), FileError::kOk);
  EXPECT_EQ(fake.runFolder.LastFileFailure().name, "");
  EXPECT_EQ(FailureReason(fake.runFolder, {FileError::kPathFileAccessError, kStepCheckDataFile1}),
            "lumvex.d1 was changed by someone else since this start read it; nothing was saved");
}

}  // namespace
}  // namespace lumvex
