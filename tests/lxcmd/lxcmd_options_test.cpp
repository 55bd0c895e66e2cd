// lxcmd's command line read into one command: options first, then the batch file's own words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lxcmd/lxcmd_main.h"

namespace lxcmd {
namespace {

// The words are taken by value so argv can point into strings this function owns and may write to.
// argc counts the program name but not the closing null: three words given make argc 4 and argv
// five entries.
LxcmdCommand Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "lxcmd");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseLxcmdCommandLine(static_cast<int>(words.size()), argv.data());
}

TEST(LxcmdOptions, ReadsEachFormIntoItsCommand) {
  // Options stop at the batch file's name: --if-free after it is an argument of the batch, so
  // ifFree stays false.
  LxcmdCommand c = Parse({"lx.bat", "/3", "--if-free"});
  EXPECT_EQ(c.action, LxcmdAction::kRunBatch);
  EXPECT_FALSE(c.ifFree);
  EXPECT_EQ(c.batchFile, "lx.bat");
  EXPECT_EQ(c.args, (std::vector<std::string>{"/3", "--if-free"}));

  c = Parse({"--if-free", "lx.bat"});
  EXPECT_EQ(c.action, LxcmdAction::kRunBatch);
  EXPECT_TRUE(c.ifFree);
  EXPECT_TRUE(c.args.empty());

  // The -- ends the options and is itself dropped, so a name starting with a dash can be run.
  c = Parse({"--", "-odd.bat", "x"});
  EXPECT_EQ(c.action, LxcmdAction::kRunBatch);
  EXPECT_EQ(c.batchFile, "-odd.bat");
  EXPECT_EQ(c.args, (std::vector<std::string>{"x"}));

  for (const auto& words : std::vector<std::vector<std::string>>{
           {"--start-up=login", "/home/u/.lumvex"}, {"--start-up", "login", "/home/u/.lumvex"}}) {
    c = Parse(words);
    EXPECT_EQ(c.action, LxcmdAction::kStartUp);
    EXPECT_EQ(c.startUp, StartUpKind::kLogin);
    EXPECT_EQ(c.folder, "/home/u/.lumvex");
  }
  c = Parse({"--start-up=tab", "--", "-folder"});
  EXPECT_EQ(c.action, LxcmdAction::kStartUp);
  EXPECT_EQ(c.startUp, StartUpKind::kTab);
  EXPECT_EQ(c.folder, "-folder");

  // --version wins although an unknown option follows it.
  EXPECT_EQ(Parse({"--version", "--bogus"}).action, LxcmdAction::kVersion);
  EXPECT_EQ(Parse({"--if-free", "--help"}).action, LxcmdAction::kHelp);
  EXPECT_EQ(Parse({}).action, LxcmdAction::kUsageError);
  // A lone dash counts as a name.
  EXPECT_EQ(Parse({"-"}).batchFile, "-");
}

}  // namespace
}  // namespace lxcmd
