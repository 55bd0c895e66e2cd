// The POSIX file steps that the run folder's saves are built from, each on a real folder: what a
// read takes and refuses, what a temporary is made as, the renames, and what a name leads to.
#include "platform/file_steps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lumvex {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

class FileStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lumvex-steps-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string At(const std::string& name) const { return folder_ + "/" + name; }
  void Put(const std::string& name, const std::string& bytes) const {
    std::ofstream(At(name), std::ios::binary) << bytes;
  }
  std::string Bytes(const std::string& name) const {
    std::ifstream in(At(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  FileSteps& steps = SystemFileSteps();
  std::string folder_;
};

TEST_F(FileStepsTest, BoundedReadTakesOnlyARegularFileWithinTheBound) {
  // Given a file, a folder, a FIFO, an oversized file and nothing, we should read the file
  // whole through a link and refuse the others at once with the error a report names.
  Put("file", "bytes\r\n");
  fs::create_symlink("file", At("link"));
  fs::create_directory(At("folder"));
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  Put("large", std::string(kMaxFolderFileBytes + 1, 'x'));
  Put("full", std::string(kMaxFolderFileBytes, 'y'));
  struct Case {
    const char* name;
    FileError result;
    int error;
    size_t size;
  } cases[] = {
      {"file", FileError::kOk, 0, 7},
      {"link", FileError::kOk, 0, 7},
      {"full", FileError::kOk, 0, kMaxFolderFileBytes},
      {"folder", FileError::kPathFileAccessError, EISDIR, 0},
      {"fifo", FileError::kPathFileAccessError, EINVAL, 0},
      {"large", FileError::kPathFileAccessError, EFBIG, 0},
      {"missing", FileError::kFileNotFound, ENOENT, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = "left over";
    int error = -1;
    EXPECT_EQ(steps.ReadBounded(At(c.name), bytes, error), c.result) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(bytes.size(), c.size) << c.name;
  }
}

TEST_F(FileStepsTest, OwnFileIsOneRegularNameOfATrustedOwner) {
  // Given the kinds of thing that may stand at a copy's name, we should read only a regular file
  // of one name, not through a link, of a trusted owner, and leave all else unread.
  Put("own", "copy");
  fs::create_symlink("own", At("link"));
  Put("twice", "copy");
  fs::create_hard_link(At("twice"), At("twice-again"));
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  Put("large", std::string(kMaxFolderFileBytes + 1, 'x'));
  struct Case {
    const char* name;
    bool own;
  } cases[] = {{"own", true},   {"link", false},  {"twice", false},
               {"fifo", false}, {"large", false}, {"missing", false}};
  for (const Case& c : cases) {
    std::string bytes;
    EXPECT_EQ(steps.ReadOwnFile(At(c.name), folder_, bytes), c.own) << c.name;
    EXPECT_EQ(bytes, c.own ? "copy" : "") << c.name;
  }
  if (::geteuid() == 0) {
    // Root's folder: a file of another user is not one of ours.
    Put("foreign", "copy");
    ASSERT_EQ(::chown(At("foreign").c_str(), kNobody, kNobody), 0);
    std::string bytes;
    EXPECT_FALSE(steps.ReadOwnFile(At("foreign"), folder_, bytes));
    EXPECT_FALSE(steps.OwnerTrusted(kNobody, folder_));
  }
  EXPECT_TRUE(steps.OwnerTrusted(::geteuid(), folder_));
  EXPECT_TRUE(steps.OwnerTrusted(0, folder_));
}

TEST_F(FileStepsTest, LookNamesWhatStandsAtTheNameItself) {
  // Given each kind of thing at a name, we should tell it without following a link, and find
  // nothing at a missing name without an error.
  Put("file", "12345");
  fs::create_hard_link(At("file"), At("file-again"));
  fs::create_symlink("file", At("link"));
  fs::create_directory(At("folder"));
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    FileKind kind;
  } cases[] = {{"file", FileKind::kRegular},
               {"link", FileKind::kLink},
               {"folder", FileKind::kFolder},
               {"fifo", FileKind::kFifo},
               {"missing", FileKind::kMissing}};
  for (const Case& c : cases) {
    FileFacts facts;
    EXPECT_EQ(steps.Look(At(c.name), facts), 0) << c.name;
    EXPECT_EQ(facts.kind, c.kind) << c.name;
  }
  FileFacts facts;
  ASSERT_EQ(steps.Look(At("file"), facts), 0);
  EXPECT_EQ(facts.size, 5u);
  EXPECT_EQ(facts.links, 2u);
  EXPECT_EQ(facts.owner, ::geteuid());
  EXPECT_EQ(steps.Look(At("file/below"), facts), ENOTDIR);
}

TEST_F(FileStepsTest, TemporaryIsANewFileNeverWritableByOthers) {
  // Given a target writable by its group and a link in the temporary's place, we should write a
  // new file with the target's mode less the group's and others' write, and leave the link's
  // file as it was.
  Put("target", "old");
  ASSERT_EQ(::chmod(At("target").c_str(), 0664), 0);
  Put("elsewhere", "someone's");
  fs::create_symlink("elsewhere", At(".target.new"));
  ASSERT_EQ(steps.WriteTemporary(At(".target.new"), At("target"), "new bytes"), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(At(".target.new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(Bytes(".target.new"), "new bytes");
  EXPECT_EQ(Bytes("elsewhere"), "someone's");

  // Without a target, the umask's mode, and still not writable by others.
  const mode_t old = ::umask(0);
  EXPECT_EQ(steps.WriteTemporary(At(".fresh.new"), At("fresh"), "x"), 0);
  ::umask(old);
  ASSERT_EQ(::stat(At(".fresh.new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // A temporary that cannot be made gives the system's error.
  EXPECT_EQ(steps.WriteTemporary(At("no-folder/.x.new"), At("no-folder/x"), "x"), ENOENT);
}

TEST_F(FileStepsTest, RenamesReplaceOrRefuseATakenName) {
  // Given a free and a taken name, we should rename over the taken one only when asked to
  // replace, and otherwise say it is taken and change neither file.
  Put("a", "A");
  Put("b", "B");
  int error = 0;
  EXPECT_EQ(steps.RenameNoReplace(At("a"), At("b"), error), NoReplace::kTaken);
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(Bytes("a"), "A");
  EXPECT_EQ(Bytes("b"), "B");
  EXPECT_EQ(steps.RenameNoReplace(At("a"), At("c"), error), NoReplace::kDone);
  EXPECT_FALSE(fs::exists(At("a")));
  EXPECT_EQ(Bytes("c"), "A");
  EXPECT_EQ(steps.RenameNoReplace(At("a"), At("d"), error), NoReplace::kFailed);
  EXPECT_EQ(error, ENOENT);

  EXPECT_EQ(steps.RenameOver(At("c"), At("b")), 0);
  EXPECT_EQ(Bytes("b"), "A");
  EXPECT_EQ(steps.RenameOver(At("c"), At("b")), ENOENT);
  EXPECT_EQ(steps.Remove(At("b")), 0);
  EXPECT_EQ(steps.Remove(At("b")), ENOENT);
  EXPECT_EQ(steps.SyncFolder(folder_), 0);
  EXPECT_EQ(steps.SyncFolder(At("gone")), ENOENT);
}

TEST_F(FileStepsTest, LinkTargetFollowsEveryLinkToTheFileItNames) {
  // Given links to links, relative and absolute, and one to a missing file, we should name the
  // file at the end of each chain, and a plain file or a missing name as itself.
  fs::create_directory(At("sub"));
  Put("sub/file", "x");
  fs::create_symlink("sub/file", At("one"));
  fs::create_symlink(At("one"), At("two"));
  fs::create_symlink("missing", At("dangling"));
  EXPECT_EQ(steps.LinkTarget(At("two")), At("sub/file"));
  EXPECT_EQ(steps.LinkTarget(At("one")), At("sub/file"));
  EXPECT_EQ(steps.LinkTarget(At("dangling")), At("missing"));
  EXPECT_EQ(steps.LinkTarget(At("sub/file")), At("sub/file"));
  EXPECT_EQ(steps.LinkTarget(At("nothing")), At("nothing"));
}

TEST_F(FileStepsTest, ErrorsHaveTheReportsNumbersAndTheSystemsWords) {
  // Given the errors a save meets, we should give the numbers the fatal report shows and the
  // system's own words.
  EXPECT_EQ(steps.Meaning(ENOENT), FileError::kFileNotFound);
  EXPECT_EQ(steps.Meaning(EACCES), FileError::kPermissionDenied);
  EXPECT_EQ(steps.Meaning(ENOSPC), FileError::kDiskFull);
  EXPECT_EQ(steps.Meaning(EISDIR), FileError::kPathFileAccessError);
  EXPECT_EQ(steps.Meaning(EIO), FileError::kDeviceIoError);
  EXPECT_EQ(steps.Words(ENOSPC), "No space left on device");
}

}  // namespace
}  // namespace lumvex
