// Looking files up on POSIX: what a name is, removing a file, the absolute path, a folder's
// names and the current folder, on real folders, files and links.
#include "platform/file_lookup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lumvex {
namespace {

namespace fs = std::filesystem;

class FileLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/lumvex_lookup.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    std::ofstream(At("plain")) << "text";
    std::ofstream(At("program")) << "#!/bin/sh\n";
    fs::permissions(At("program"), fs::perms::owner_all);
    fs::create_directory(At("sub"));
    fs::create_symlink("program", At("to-program"));
    fs::create_symlink("sub", At("to-sub"));
    fs::create_symlink("missing", At("dangling"));
  }
  void TearDown() override { fs::remove_all(folder_); }
  std::string At(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

struct KindCase {
  const char* name;
  bool exists;
  bool regular;
  bool folder;
  bool runnable;
};

// Given a file, a program, a folder, links to each and a dangling link, we should tell what
// each name is, through its links, as the shell's tests do.
TEST_F(FileLookup, TellsWhatANameIsThroughItsLinks) {
  const std::vector<KindCase> cases = {
      {"plain", true, true, false, false},     {"program", true, true, false, true},
      {"sub", true, false, true, false},       {"to-program", true, true, false, true},
      {"to-sub", true, false, true, false},    {"dangling", false, false, false, false},
      {"missing", false, false, false, false}, {"plain/below", false, false, false, false},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.exists, PathExists(At(c.name)));
    EXPECT_EQ(c.regular, IsRegularFile(At(c.name)));
    EXPECT_EQ(c.folder, IsFolder(At(c.name)));
    EXPECT_EQ(c.runnable, IsRunnableFile(At(c.name)));
  }
}

// Given a file and a link, we should remove each once, the link and not what it leads to, and
// get the system's reason for a name that is not there or is a folder.
TEST_F(FileLookup, RemovesAFileOnceAndSaysWhyNot) {
  EXPECT_EQ(0, RemoveFile(At("plain")));
  EXPECT_FALSE(PathExists(At("plain")));
  EXPECT_EQ(ENOENT, RemoveFile(At("plain")));
  EXPECT_EQ(0, RemoveFile(At("to-program")));
  EXPECT_TRUE(IsRunnableFile(At("program")));
  EXPECT_NE(0, RemoveFile(At("sub")));
  EXPECT_TRUE(IsFolder(At("sub")));
}

// Given names with links, "." and "..", we should get the one absolute path each stands for,
// and the system's reason for a name that leads nowhere.
TEST_F(FileLookup, AbsolutePathResolvesLinksAndDots) {
  const std::string real = fs::canonical(folder_).string();
  int error = 0;
  EXPECT_EQ(AbsolutePath(At("to-sub"), error), real + "/sub");
  EXPECT_EQ(AbsolutePath(At("sub/../to-program"), error), real + "/program");
  EXPECT_EQ(AbsolutePath(At("./sub/."), error), real + "/sub");
  error = 0;
  EXPECT_EQ(AbsolutePath(At("dangling"), error), std::nullopt);
  EXPECT_EQ(ENOENT, error);
  error = 0;
  EXPECT_EQ(AbsolutePath(At("plain/below"), error), std::nullopt);
  EXPECT_EQ(ENOTDIR, error);
}

// Given a folder, we should list every name in it but "." and "..", links included, and
// nothing for a folder that is not there or is a file.
TEST_F(FileLookup, FolderEntriesListsEveryName) {
  std::vector<std::string> names = FolderEntries(folder_);
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected = {"dangling", "plain",      "program",
                                             "sub",      "to-program", "to-sub"};
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(FolderEntries(At("sub")).empty());
  EXPECT_TRUE(FolderEntries(At("missing")).empty());
  EXPECT_TRUE(FolderEntries(At("plain")).empty());
}

// Given a current folder reached through a link, we should get its absolute path as the
// system has it, also when it is longer than a first guess of its length.
TEST_F(FileLookup, CurrentFolderIsTheSystemsOwn) {
  std::string deep = At("sub");
  for (int i = 0; i < 12; ++i) deep += "/" + std::string(40, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const fs::path old = fs::current_path();
  for (const std::string& folder : {At("to-sub"), deep}) {
    SCOPED_TRACE(folder);
    ASSERT_EQ(0, chdir(folder.c_str()));
    int error = 0;
    const std::optional<std::string> current = CurrentFolder(error);
    fs::current_path(old);
    EXPECT_EQ(current, fs::canonical(folder).string());
  }
}

}  // namespace
}  // namespace lumvex
