// The Windows file steps on real folders: the bounded read, the flushed write, the replacing
// move that waits out another program's handle, the append to a regular file only, and the
// errors a fatal report shows.
#include "platform/windows/file_steps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/file_lookup.h"
#include "platform/windows/windows_platform.h"
#include "windows/platform_in.h"
#include "windows/scratch_folder.h"

namespace lumvex::windows {
namespace {

using lumvex::testing::ScratchFolder;

// Holds `path` open the way a scanner or the command interpreter does: read, no sharing of
// deletion, so that nothing can replace the file meanwhile.
HANDLE HoldOpen(const std::string& path) {
  return ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileSteps, AReadIsBoundedAndTakesOnlyARegularFile) {
  // Given files around the bound, a folder and a missing name, we should read the ones within
  // it whole and refuse the rest with an empty text.
  ScratchFolder dir;
  struct Case {
    const char* name;
    size_t size;
    DWORD expected;
  } cases[] = {
      {"empty", 0, ERROR_SUCCESS},
      {"small", 10, ERROR_SUCCESS},
      {"at-bound", kMaxFolderFileBytes, ERROR_SUCCESS},
      {"past-bound", kMaxFolderFileBytes + 1, ERROR_FILE_TOO_LARGE},
  };
  for (const Case& c : cases) {
    dir.Put(c.name, std::string(c.size, 'x'));
    std::string bytes = "old";
    EXPECT_EQ(ReadBounded(dir / c.name, bytes), c.expected) << c.name;
    EXPECT_EQ(bytes.size(), c.expected == ERROR_SUCCESS ? c.size : 0u) << c.name;
  }
  dir.MakeFolder("sub");
  std::string bytes = "old";
  EXPECT_EQ(ReadBounded(dir / "sub", bytes), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(ReadBounded(dir / "missing", bytes), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(FileSteps, AFailedReadIsReportedWithTheNumberAndTheReasonOfThePosixBuild) {
  // Given a missing data file, a folder in its place and one past the bound, we should get the
  // report's numbers and the errno whose text says why.
  ScratchFolder dir;
  lumvex::testing::PlatformIn platformIn(dir.path());
  std::string bytes;
  EXPECT_EQ(platformIn.folder.ReadFile("lumvex.d1", bytes), FileError::kFileNotFound);
  EXPECT_EQ(platformIn.folder.LastFileFailure().name, "lumvex.d1");
  EXPECT_EQ(platformIn.folder.LastFileFailure().step, "read");
  EXPECT_EQ(platformIn.folder.LastFileFailure().error, ENOENT);
  dir.MakeFolder("lumvex.d2");
  EXPECT_EQ(platformIn.folder.ReadFile("lumvex.d2", bytes), FileError::kPathFileAccessError);
  EXPECT_EQ(platformIn.folder.LastFileFailure().error, EISDIR);
  dir.Put("lumvex.d1", std::string(kMaxFolderFileBytes + 1, '1'));
  EXPECT_EQ(platformIn.folder.ReadFile("lumvex.d1", bytes), FileError::kPathFileAccessError);
  EXPECT_EQ(platformIn.folder.LastFileFailure().error, EFBIG);
  dir.Put("lumvex.d1", "12-24-2026\r\n");
  EXPECT_EQ(platformIn.folder.ReadFile("lumvex.d1", bytes), FileError::kOk);
  EXPECT_EQ(bytes, "12-24-2026\r\n");
  EXPECT_TRUE(platformIn.folder.LastFileFailure().name.empty());
}

TEST(FileSteps, AFlushedWriteReplacesWhateverStoodAtItsName) {
  // Given a longer file at the temporary's name, we should find exactly the new bytes there.
  ScratchFolder dir;
  dir.Put("t", "a much longer old text");
  EXPECT_EQ(WriteFlushed(dir / "t", "new"), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(dir.Bytes("t"), "new");
}

TEST(FileSteps, AReplaceWaitsOutAHandleThatIsLetGoSoon) {
  // Given the target held open without delete sharing for a short while, we should see the move
  // succeed once it is let go.
  ScratchFolder dir;
  dir.Put("target", "old");
  dir.Put("new", "fresh");
  HANDLE held = HoldOpen(dir / "target");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ::CloseHandle(held);
  });
  const DWORD result = MoveReplacing(dir / "new", dir / "target");
  release.join();
  EXPECT_EQ(result, static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(dir.Bytes("target"), "fresh");
  EXPECT_FALSE(dir.Has("new"));
}

TEST(FileSteps, AReplaceOfAFileHeldOpenThroughoutFailsAndLeavesItAsItWas) {
  // Given the target held open for the whole replace, we should get a refusal, the old content
  // and no temporary left behind.
  ScratchFolder dir;
  dir.Put("lumvex.d1", "old");
  HANDLE held = HoldOpen(dir / "lumvex.d1");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  lumvex::testing::PlatformIn platformIn(dir.path());
  EXPECT_EQ(platformIn.folder.ReplaceFile("lumvex.d1", "new"), FileError::kPermissionDenied);
  EXPECT_EQ(platformIn.folder.LastFileFailure().error, EACCES);
  ::CloseHandle(held);
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "old");
  EXPECT_FALSE(dir.Has(".lumvex.d1.lumvex-new"));
  EXPECT_EQ(platformIn.folder.ReplaceFile("lumvex.d1", "new"), FileError::kOk);
  EXPECT_EQ(dir.Bytes("lumvex.d1"), "new");
}

TEST(FileSteps, AnAppendGoesOnlyToARegularFile) {
  // Given a file, a missing name with and without leave to make it, and a folder, we should
  // append to the file, make the one allowed and touch nothing else.
  ScratchFolder dir;
  dir.Put("log", "one\n");
  EXPECT_EQ(AppendToRegularFile(dir / "log", "two\n", false), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(dir.Bytes("log"), "one\ntwo\n");
  EXPECT_NE(AppendToRegularFile(dir / "absent", "x\n", false), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(dir.Has("absent"));
  EXPECT_EQ(AppendToRegularFile(dir / "made", "x\n", true), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(dir.Bytes("made"), "x\n");
  dir.MakeFolder("folder");
  EXPECT_NE(AppendToRegularFile(dir / "folder", "x\n", true), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(IsRegularFile(dir / "folder"));
}

TEST(FileSteps, EachWin32ErrorHasTheReportsNumberAndAReason) {
  // Given the errors the file steps meet, we should get the number and errno the POSIX build
  // gives for the same failure.
  struct Case {
    DWORD error;
    FileError code;
    int errnoValue;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, FileError::kFileNotFound, ENOENT},
      {ERROR_PATH_NOT_FOUND, FileError::kFileNotFound, ENOENT},
      {ERROR_ACCESS_DENIED, FileError::kPermissionDenied, EACCES},
      {ERROR_SHARING_VIOLATION, FileError::kPermissionDenied, EACCES},
      {ERROR_WRITE_PROTECT, FileError::kPermissionDenied, EROFS},
      {ERROR_DISK_FULL, FileError::kDiskFull, ENOSPC},
      {ERROR_FILE_TOO_LARGE, FileError::kPathFileAccessError, EFBIG},
      {ERROR_DIRECTORY, FileError::kPathFileAccessError, EISDIR},
      {ERROR_FILENAME_EXCED_RANGE, FileError::kPathFileAccessError, ENAMETOOLONG},
      {ERROR_CRC, FileError::kDeviceIoError, EIO},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileErrorOf(c.error), c.code) << c.error;
    EXPECT_EQ(ErrnoOf(c.error), c.errnoValue) << c.error;
  }
}

TEST(FileSteps, TheCurrentFolderAndTheRunFolderAreNamedByTheSameFullPath) {
  // Given the scratch folder as the current one, we should get its full path from both the
  // current-folder look-up and the platform's folder name, on a drive and with no ".." left.
  ScratchFolder dir;
  wchar_t before[MAX_PATH];
  ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(::SetCurrentDirectoryW(Wide(dir.path()).c_str()));
  int error = -1;
  const std::optional<std::string> current = CurrentFolder(error);
  ::SetCurrentDirectoryW(before);
  ASSERT_TRUE(current.has_value());
  EXPECT_EQ(error, 0);
  EXPECT_EQ(current->substr(1, 2), ":\\") << *current;
  EXPECT_EQ(*current, lumvex::testing::PlatformIn(dir.path() + "/sub/..").folder.FolderName());
}

}  // namespace
}  // namespace lumvex::windows
