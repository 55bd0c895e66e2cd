// Tests for which file a program name stands for when lxcmd decides whether the program it
// carries can run in a copy of itself: the file execve would run first, as the shell's search
// finds it.
#include "lxcmd/shell_command.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace lxcmd {
namespace {

namespace fs = std::filesystem;

class Candidates : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/lxcmd_candidates.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root_ = name;
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string File(const std::string& name, fs::perms perms) const {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, perms);
    return path.string();
  }
  std::string Folder(const std::string& name) const {
    fs::create_directories(root_ / name);
    return (root_ / name).string();
  }

  fs::path root_;
};

struct CandidateCase {
  const char* what;
  std::vector<std::string> candidates;
  int expected;  // index of the candidate chosen, -1 for none
};

// Given the candidates a name has on PATH, we should get the first that is a regular file with
// execute permission, passing over missing ones, folders and files without that permission,
// following a symbolic link; none at all when none qualifies.
TEST_F(Candidates, TheFirstRunnableFileIsChosen) {
  const std::string missing = (root_ / "a/lumvex").string();
  const std::string folder = Folder("b/lumvex");
  const std::string plain = File("c/lumvex", fs::perms::owner_read | fs::perms::owner_write);
  const std::string runnable = File("d/lumvex", fs::perms::owner_all);
  const std::string later = File("e/lumvex", fs::perms::owner_all);
  const std::string link = (root_ / "f/lumvex").string();
  fs::create_directories(root_ / "f");
  fs::create_symlink(runnable, link);
  const std::string underFile = plain + "/lumvex";  // ENOTDIR: passed over as the shell does

  const std::vector<CandidateCase> cases = {
      {"the only one", {runnable}, 0},
      {"after a missing one", {missing, runnable, later}, 1},
      {"after a folder", {folder, runnable}, 1},
      {"after a file without execute permission", {plain, runnable}, 1},
      {"under a file", {underFile, later}, 1},
      {"through a link", {link, later}, 0},
      {"none qualifies", {missing, folder, plain}, -1},
      {"no candidates", {}, -1},
  };
  for (const CandidateCase& c : cases) {
    std::vector<std::string> texts = c.candidates;
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    const char* chosen = FirstRunnableCandidate(pointers);
    if (c.expected < 0) {
      EXPECT_EQ(nullptr, chosen) << c.what;
    } else {
      EXPECT_EQ(pointers[static_cast<size_t>(c.expected)], chosen) << c.what;
    }
  }
}

}  // namespace
}  // namespace lxcmd
