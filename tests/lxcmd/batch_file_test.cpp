// Tests for batch files on disk: line splitting with CR LF, LF and a missing last line end,
// and finding a batch file by name regardless of letter case.
#include "lxcmd/batch_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace lxcmd {
namespace {

struct SplitCase {
  std::string bytes;
  std::vector<std::string> lines;
};

// Given text with the line ends editors write, we should get the lines without their ends.
TEST(SplitBatchText, SplitsAtLineEnds) {
  const std::vector<SplitCase> cases = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\n\nb", {"a", "", "", "b"}},
      {"a\r\r\n", {"a"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\n\x1a", {"a"}},
      {"a\r\n\x1a"
       "echo junk\r\n",
       {"a"}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitBatchText(c.bytes), c.lines) << "bytes: [" << c.bytes << "]";
  }
}

TEST(ResolvePath, PutsRelativeNamesInTheFolder) {
  EXPECT_EQ(ResolvePath("/a/b", "x.bat"), "/a/b/x.bat");
  EXPECT_EQ(ResolvePath("/a/b/", "x.bat"), "/a/b/x.bat");
  EXPECT_EQ(ResolvePath("/", "x.bat"), "/x.bat");
  EXPECT_EQ(ResolvePath("/a", "/etc/x.bat"), "/etc/x.bat");
  EXPECT_EQ(ResolvePath("/a", "sub/x.bat"), "/a/sub/x.bat");
}

class BatchLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/lxcmd_lookup.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  void Touch(const std::string& name) { std::ofstream(folder_ + "/" + name) << "rem\r\n"; }
  std::string At(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

// Given files in several letter cases, we should prefer the exact name and otherwise find the
// file whose name differs only in case, never a folder.
TEST_F(BatchLookup, FindsFilesRegardlessOfCase) {
  Touch("LX.BAT");
  Touch("a.bat");
  Touch("A.BAT");
  std::filesystem::create_directory(At("dir.bat"));

  EXPECT_EQ(FindFileIgnoringCase(At("LX.BAT")), At("LX.BAT"));
  EXPECT_EQ(FindFileIgnoringCase(At("lx.bat")), At("LX.BAT"));
  EXPECT_EQ(FindFileIgnoringCase(At("Lx.Bat")), At("LX.BAT"));
  EXPECT_EQ(FindFileIgnoringCase(At("a.bat")), At("a.bat"));
  EXPECT_EQ(FindFileIgnoringCase(At("A.bat")), At("A.BAT"));  // first in byte order
  EXPECT_EQ(FindFileIgnoringCase(At("dir.bat")), std::nullopt);
  EXPECT_EQ(FindFileIgnoringCase(At("lx")), std::nullopt);
  EXPECT_EQ(FindFileIgnoringCase(At("missing/lx.bat")), std::nullopt);
  EXPECT_EQ(FindFileIgnoringCase(At("")), std::nullopt);
}

// Given the first word of a line, we should start a batch file only for a ".bat" name or a
// name that becomes one with ".bat" added, relative to the current folder.
TEST_F(BatchLookup, FindsBatchFilesStartedByName) {
  Touch("LX.BAT");
  Touch("notes");
  Touch("run.Bat");
  std::filesystem::create_directory(At("sub"));
  Touch("sub/Inner.bat");

  EXPECT_EQ(FindBatchByName(folder_, "lx.bat"), At("LX.BAT"));
  EXPECT_EQ(FindBatchByName(folder_, "lx"), At("LX.BAT"));
  EXPECT_EQ(FindBatchByName(folder_, "RUN"), At("run.Bat"));
  EXPECT_EQ(FindBatchByName(folder_, "sub/inner"), At("sub/Inner.bat"));
  EXPECT_EQ(FindBatchByName(folder_ + "/sub", "inner.bat"), At("sub/Inner.bat"));
  EXPECT_EQ(FindBatchByName("/", At("lx.bat")), At("LX.BAT"));
  EXPECT_EQ(FindBatchByName(folder_, "notes"), std::nullopt);
  EXPECT_EQ(FindBatchByName(folder_, "ls"), std::nullopt);
  EXPECT_EQ(FindBatchByName(folder_, ""), std::nullopt);
  EXPECT_EQ(FindBatchByName(folder_, "inner"), std::nullopt);

  // The file lxcmd itself is asked to run may have any name.
  EXPECT_EQ(FindBatchFile(folder_, "notes"), At("notes"));
  EXPECT_EQ(FindBatchFile(folder_, "lx"), At("LX.BAT"));
  EXPECT_EQ(FindBatchFile(folder_, "missing"), std::nullopt);
}

// Given batch files whose names differ only in letter case from programs the shell would find
// (on PATH, in the current folder through an empty PATH entry, and by a path), we should start
// those programs, never read the folder for them; under their exact names with ".bat" added,
// and for a word that names no program, the batch files still start.
TEST_F(BatchLookup, AProgramIsNotHiddenByABatchFileOfAnotherCase) {
  std::filesystem::create_directory(At("bin"));
  for (const char* name : {"bin/tool", "here"}) {
    Touch(name);
    std::filesystem::permissions(At(name), std::filesystem::perms::owner_all);
  }
  Touch("notrun");  // not executable: no program
  for (const char* name : {"TOOL.BAT", "Here.bat", "NotRun.bat", "bin/Tool.Bat", "ls.bat"}) {
    Touch(name);
  }
  const char* oldPath = getenv("PATH");
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  setenv("PATH", (At("bin") + "::/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(FindBatchByName(folder_, "tool"), std::nullopt);
  EXPECT_EQ(FindBatchByName(folder_, "here"), std::nullopt);
  EXPECT_EQ(FindBatchByName(folder_, "bin/tool"), std::nullopt);
  EXPECT_EQ(FindBatchByName(folder_, "notrun"), At("NotRun.bat"));
  EXPECT_EQ(FindBatchByName(folder_, "ls"), At("ls.bat"));
  EXPECT_EQ(FindBatchByName(folder_, "tool.bat"), At("TOOL.BAT"));
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
// Given files around the sizes a read asks for, an empty one, a folder, a FIFO and a missing
// name, we should get every byte of each file, and at once the reason for those that cannot be
// read: a FIFO in a batch file's place never holds the chain up.
TEST_F(BatchLookup, ReadsWholeRegularFilesOfAnySize) {
  for (const std::size_t size : {0u, 1u, 258u, 16383u, 16384u, 16385u, 40000u}) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>(i * 7 % 251));
    std::ofstream(At("f.bat"), std::ios::binary) << bytes;
    std::string read;
    ASSERT_EQ(lumvex::ReadWholeFile(At("f.bat"), read), lumvex::FileError::kOk) << size;
    EXPECT_EQ(read.size(), size);
    EXPECT_TRUE(read == bytes) << size;
  }
  std::filesystem::create_directory(At("dir.bat"));
  ASSERT_EQ(mkfifo(At("fifo.bat").c_str(), 0600), 0);
  const struct {
    const char* name;
    lumvex::FileError result;
    int error;
  } refused[] = {{"dir.bat", lumvex::FileError::kPathFileAccessError, EISDIR},
                 {"fifo.bat", lumvex::FileError::kPathFileAccessError, EINVAL},
                 {"missing.bat", lumvex::FileError::kFileNotFound, ENOENT}};
  for (const auto& c : refused) {
    std::string read = "left over";
    errno = 0;
    EXPECT_EQ(lumvex::ReadWholeFile(At(c.name), read), c.result) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    EXPECT_EQ(read, "") << c.name;
  }
}

// Given a folder whose entries take many reads of the folder, with the one that matches among
// the last ones and a folder of the same name, we should still find the file regardless of case.
TEST_F(BatchLookup, FindsFilesInAFolderOfManyEntries) {
  const std::string padding(120, 'x');
  for (int i = 0; i < 300; ++i) Touch(padding + std::to_string(i) + ".bat");
  std::filesystem::create_directory(At("Zz.bat"));
  Touch("ZZ.BAT");
  Touch("zz.Bat");
  EXPECT_EQ(FindBatchByName(folder_, "zz"), At("ZZ.BAT"));
  EXPECT_EQ(FindFileIgnoringCase(At(padding + "299.BAT")), At(padding + "299.bat"));
  EXPECT_EQ(FindFileIgnoringCase(At("zz")), std::nullopt);
}

}  // namespace lxcmd
