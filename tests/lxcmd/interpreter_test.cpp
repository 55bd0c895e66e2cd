// Tests for running batch files through the library: error levels, jumps, chains that take
// over, "call", the file and folder steps, parameters, echo, and long chains in one loop.
#include "lxcmd/interpreter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/lxcmd_session.h"

namespace lxcmd {
namespace {

class Interpreter : public testing::SessionFolder {
 protected:
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(folder_ + "/" + name);
  }
  BatchResult Run(const std::string& name, const std::vector<std::string>& args = {}) {
    return RunBatch(session_, name, args);
  }
  std::string Out() { return testing::StreamText(out_); }
  std::string Err() { return testing::StreamText(err_); }
};

struct LevelCase {
  std::string command;
  int level;
};

// Given external commands that end in various ways, we should take their status (or 128 plus
// the signal) as the error level and as lxcmd's exit status.
TEST_F(Interpreter, ExternalCommandSetsTheErrorLevel) {
  const std::vector<LevelCase> cases = {
      {"exit 0", 0},
      {"exit 1", 1},
      {"exit 5", 5},
      {"true", 0},
      {"kill -TERM $$", 128 + 15},
      {"lxcmd_no_such_command_anywhere", 127},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.command);
    session_.errorLevel = 99;
    Write("t.bat", "@echo off\r\n" + c.command + "\r\n");
    BatchResult result = Run("t.bat");
    EXPECT_EQ(result.end, BatchEnd::kFinished);
    EXPECT_EQ(session_.errorLevel, c.level);
    EXPECT_EQ(result.exitStatus, c.level);
  }
}

struct BranchCase {
  int exitCode;
  std::string outcome;
};

// Given the hand-off file's test "if errorlevel=1 goto bad", we should jump for every error
// level of 1 or more and fall through for 0.
TEST_F(Interpreter, ErrorLevelTestBranches) {
  Write("t.bat",
        "@echo off\r\nsh -c 'exit %1'\r\nif errorlevel=1 goto bad\r\necho good>outcome\r\n"
        "goto end\r\n:bad\r\necho bad>outcome\r\n:end\r\n");
  const std::vector<BranchCase> cases = {{0, "good\n"}, {1, "bad\n"}, {7, "bad\n"}, {255, "bad\n"}};
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(c.exitCode);
    EXPECT_EQ(Run("t.bat", {std::to_string(c.exitCode)}).end, BatchEnd::kFinished);
    EXPECT_EQ(Read("outcome"), c.outcome);
  }
}

struct ThresholdCase {
  std::string condition;
  bool holds;
};

// Given error level 5, we should treat "errorlevel N" as "5 or more" in every spelling.
TEST_F(Interpreter, ErrorLevelMeansThatOrMore) {
  const std::vector<ThresholdCase> cases = {
      {"errorlevel 5", true},      {"errorlevel=5", true},
      {"ERRORLEVEL 4", true},      {"errorlevel 0", true},
      {"errorlevel 6", false},     {"not errorlevel 6", true},
      {"not errorlevel 5", false}, {"errorlevel 99999999999", false},
      {"errorlevel %1", true},     {"not errorlevel %2", true},
  };
  for (const ThresholdCase& c : cases) {
    SCOPED_TRACE(c.condition);
    std::filesystem::remove(folder_ + "/held");
    session_.errorLevel = 5;
    Write("t.bat", "@if " + c.condition + " echo yes>held\r\n");
    ASSERT_EQ(Run("t.bat", {"3", "9"}).end, BatchEnd::kFinished) << Err();
    EXPECT_EQ(Exists("held"), c.holds);
  }
}

// Given a jump to a label that is not there, we should stop with a message naming it, and run
// nothing after it.
TEST_F(Interpreter, UnknownLabelStopsTheRun) {
  session_.errorLevel = 0;
  Write("t.bat", "@echo off\r\ngoto Nowhere\r\necho after>after\r\n");
  BatchResult result = Run("t.bat");
  EXPECT_NE(result.end, BatchEnd::kFinished);
  EXPECT_EQ(result.exitStatus, lumvex::kExitBadRequest);
  EXPECT_EQ(Err(), "lxcmd: t.bat:2: label not found: Nowhere\n");
  EXPECT_FALSE(Exists("after"));
}

// Given labels and keywords in another letter case, we should still match them.
TEST_F(Interpreter, LabelsAndKeywordsIgnoreCase) {
  Write("t.bat", "@ECHO OFF\r\nGoTo :Later\r\nECHO skipped>log\r\n:LATER\r\nEcho reached>>log\r\n");
  EXPECT_EQ(Run("t.bat").end, BatchEnd::kFinished);
  EXPECT_EQ(Read("log"), "reached\n");
  EXPECT_EQ(Out(), "");
}

// Given a line the interpreter cannot run, we should stop with a message and never crash.
TEST_F(Interpreter, InvalidLinesStopTheRun) {
  const std::vector<std::string> lines = {"if errorlevel x goto bad", "if exist",
                                          std::string("echo a\0b", 8), "if errorlevel %1 echo x"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::filesystem::remove(folder_ + "/after");
    Write("t.bat", "@echo off\r\n" + line + "\r\necho after>after\r\n");
    BatchResult result = Run("t.bat", {"not-a-number"});
    EXPECT_NE(result.end, BatchEnd::kFinished);
    EXPECT_EQ(result.exitStatus, lumvex::kExitBadRequest);
    EXPECT_FALSE(Exists("after"));
  }
  EXPECT_NE(Err().find("lxcmd: t.bat:2: "), std::string::npos);
}

TEST_F(Interpreter, MissingBatchFileIsReported) {
  BatchResult result = Run("nothere.bat");
  EXPECT_NE(result.end, BatchEnd::kFinished);
  EXPECT_EQ(result.exitStatus, lumvex::kExitBadRequest);
  EXPECT_EQ(Err(), "lxcmd: batch file not found: nothere.bat\n");
}

// Given A.bat starting B.bat by name, we should run B and never come back to A's later lines.
TEST_F(Interpreter, BatchFileStartedByNameTakesOver) {
  for (const std::string& start : std::vector<std::string>{"b.bat", "B", "b x y"}) {
    SCOPED_TRACE(start);
    std::filesystem::remove(folder_ + "/log");
    Write("a.bat", "@echo off\r\necho A>>log\r\n" + start + "\r\necho A-after>>log\r\n");
    Write("B.BAT", "@echo B %0 %1>>log\r\n");
    EXPECT_EQ(Run("a.bat").end, BatchEnd::kFinished);
    std::string expected = start == "b x y" ? "A\nB b x\n" : "A\nB " + start + "\n";
    EXPECT_EQ(Read("log"), expected);
    EXPECT_EQ(session_.peakDepth, 1u);
  }
}

// Given "call", we should run the other file (and any file it starts by name) and come back.
TEST_F(Interpreter, CallComesBack) {
  Write("a.bat", "@echo off\r\ncall b one\r\necho A-after %1>>log\r\n");
  Write("b.bat", "@echo B %1>>log\r\nc.bat\r\necho B-after>>log\r\n");
  Write("c.bat", "@echo C>>log\r\nexit 3\r\n");
  BatchResult result = Run("a.bat", {"two"});
  EXPECT_EQ(result.end, BatchEnd::kFinished);
  EXPECT_EQ(Read("log"), "B one\nC\nA-after two\n");
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(session_.peakDepth, 2u);
}

TEST_F(Interpreter, CallOfACommandRunsIt) {
  Write("a.bat", "@echo off\r\ncall exit 4\r\n");
  EXPECT_EQ(Run("a.bat").exitStatus, 4);
}

// Given a file that calls itself without end, we should stop at the nesting limit with a
// message rather than run out of memory.
TEST_F(Interpreter, EndlessCallStopsAtTheLimit) {
  Write("a.bat", "@call a.bat\r\n");
  BatchResult result = Run("a.bat");
  EXPECT_NE(result.end, BatchEnd::kFinished);
  EXPECT_EQ(session_.peakDepth, kMaxCallDepth);
  EXPECT_NE(Err().find("call nested too deeply"), std::string::npos);
}

// Given "exist" and "del", we should test and remove files in the current folder.
TEST_F(Interpreter, ExistAndDelWorkOnFiles) {
  Write("f.txt", "x");
  Write("g h.txt", "x");
  Write("t.bat",
        "@echo off\r\nif exist f.txt echo had>>log\r\nif exist f.txt del f.txt\r\n"
        "if not exist f.txt echo gone>>log\r\nif exist \"g h.txt\" erase \"g h.txt\"\r\n"
        "exit 0\r\ndel missing.txt\r\n");
  BatchResult result = Run("t.bat");
  EXPECT_EQ(result.end, BatchEnd::kFinished);
  EXPECT_EQ(Read("log"), "had\ngone\n");
  EXPECT_FALSE(Exists("f.txt"));
  EXPECT_FALSE(Exists("g h.txt"));
  EXPECT_EQ(result.exitStatus, 1);  // the failed del
  EXPECT_EQ(Err(), "lxcmd: cannot delete missing.txt: No such file or directory\n");
}

// Given "cd", we should run later commands and find batch files in the new folder.
TEST_F(Interpreter, CdChangesWhereThingsHappen) {
  std::filesystem::create_directory(folder_ + "/sub");
  Write("sub/inner.bat", "@echo inner>>inner.log\r\n");
  Write("t.bat",
        "@echo off\r\ncd sub\r\npwd>pwd.txt\r\ncall inner\r\ncd..\r\necho top>top.txt\r\n"
        "cd no_such_folder\r\n");
  BatchResult result = Run("t.bat");
  EXPECT_EQ(result.end, BatchEnd::kFinished);
  EXPECT_EQ(Read("sub/pwd.txt"), std::filesystem::canonical(folder_ + "/sub").string() + "\n");
  EXPECT_EQ(Read("sub/inner.log"), "inner\n");
  EXPECT_EQ(Read("top.txt"), "top\n");
  EXPECT_EQ(session_.cwd, std::filesystem::canonical(folder_).string());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(Err().find("cannot change to folder no_such_folder"), std::string::npos);
}

// Given parameters in keywords, we should put their plain text in; in a command line, each
// arrives as one word whatever it holds.
TEST_F(Interpreter, ParametersReachStepsAndCommands) {
  Write("t.bat",
        "@echo off\r\necho [%0] [%1] [%2] [%3] 100%%\r\nprintf '%%s|' %1 %2 %3 >args.txt\r\n"
        "if \"%2\"==\"\" echo two-empty\r\n");
  EXPECT_EQ(Run("t.bat", {"; touch pwned", ""}).end, BatchEnd::kFinished);
  EXPECT_EQ(Out(), "[t.bat] [; touch pwned] [] [] 100%\ntwo-empty\n");
  EXPECT_EQ(Read("args.txt"), "; touch pwned|");
  EXPECT_FALSE(Exists("pwned"));
}

// Given echo on, we should show each line after a prompt before it runs; "@" and "echo off"
// silence that, and "echo" alone reports the state.
TEST_F(Interpreter, EchoShowsLinesUntilTurnedOff) {
  Write("t.bat", "echo hi %1\r\n:label\r\n\r\n@echo quiet\r\necho off\r\necho shown\r\necho\r\n");
  EXPECT_EQ(Run("t.bat", {"there"}).end, BatchEnd::kFinished);
  std::string prompt = folder_ + ">";
  EXPECT_EQ(Out(), prompt + "echo hi there\nhi there\nquiet\n" + prompt +
                       "echo off\nshown\nECHO is off.\n");
  EXPECT_FALSE(session_.echoOn);
}

// Given empty lines and an empty parameter as a whole command, we should run nothing and keep
// the error level; a last line without a line end still runs.
TEST_F(Interpreter, EmptyLinesKeepTheErrorLevel) {
  Write("t.bat", "@echo off\r\nexit 3\r\n\r\n   \r\n%1\r\n");
  EXPECT_EQ(Run("t.bat").exitStatus, 3);
  Write("u.bat", "@echo off\nexit 0\nexit 4");
  EXPECT_EQ(Run("u.bat").exitStatus, 4);
}

// Given a hand-off file whose command is empty, we should take it as the shell does (success),
// whatever level the launcher's own last line left.
TEST_F(Interpreter, EmptyItemCommandSucceedsAsInTheShell) {
  Write("lx.bat", "@echo %1>>record.txt\r\n");
  Write("lxshell.bat",
        "@echo off\r\n\r\nif errorlevel=1 goto bad\r\nlx.bat +++4\r\n:bad\r\nlx.bat e+++4\r\n");
  session_.errorLevel = 1;
  EXPECT_EQ(Run("lxshell.bat").end, BatchEnd::kFinished);
  session_.errorLevel = 0;
  EXPECT_EQ(Run("lxshell.bat").end, BatchEnd::kFinished);
  EXPECT_EQ(Read("record.txt"), "+++4\n+++4\n");
}

// Given a hand-off file whose command has batch words, percent signs and a cd in it, we should
// hand the line to the shell untouched and go on in lxcmd's own folder; the same line in any
// other batch file keeps its batch meaning.
TEST_F(Interpreter, HandOffCommandLineHasNoBatchMeaning) {
  std::filesystem::create_directory(folder_ + "/sub");
  Write("lx.bat", "@echo %1>>record.txt\r\n");
  const std::string command = "cd sub; echo 100%% %1 %PATH%>out.txt; : label";
  Write("lxshell.bat",
        "@echo off\r\n" + command +
            "\r\nif errorlevel=1 goto bad\r\nlx.bat +++2\r\n:bad\r\nlx.bat e+++2\r\n");
  EXPECT_EQ(Run("lxshell.bat", {"x"}).end, BatchEnd::kFinished) << Err();
  EXPECT_EQ(Read("sub/out.txt"), "100%% %1 %PATH%\n");
  EXPECT_EQ(Read("record.txt"), "+++2\n");
  EXPECT_EQ(session_.cwd, folder_);
  EXPECT_EQ(Err(), "");

  // One byte off the shape (no line end after the last line): an ordinary batch file.
  Write("other.bat", "@echo off\r\necho 100%% %1\r\n:bad");
  EXPECT_EQ(Run("other.bat", {"x"}).end, BatchEnd::kFinished);
  EXPECT_EQ(Out(), "100% x\n");
}

// Given a hand-off file whose command holds a line break (from a hand-edited data file), we
// should run no line of it, neither as batch lines nor through the shell, nor the launcher after
// it, and stop the chain with one line that says why.
TEST_F(Interpreter, HandOffCommandWithALineBreakRunsNothing) {
  Write("lx.bat", "@echo %1>>record.txt\r\n");
  for (const std::string command : {"echo one>first.txt\necho two>second.txt",
                                    "echo one>first.txt\r\nlx.bat +++9\r\necho two>second.txt"}) {
    SCOPED_TRACE(command);
    Write("lxshell.bat",
          "@echo off\r\n" + command +
              "\r\nif errorlevel=1 goto bad\r\nlx.bat +++3\r\n:bad\r\nlx.bat e+++3\r\n");
    EXPECT_EQ(Run("lxshell.bat").end, BatchEnd::kStopped);
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/first.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/second.txt"));
    EXPECT_FALSE(std::filesystem::exists(folder_ + "/record.txt"));
  }
  EXPECT_EQ(Err(),
            "lxcmd: " + folder_ +
                "/lxshell.bat: the item's command holds a line break; nothing of it was run\n"
                "lxcmd: " +
                folder_ +
                "/lxshell.bat: the item's command holds a line break; nothing of it was run\n");
}

// Given five hundred files each starting the next by name, we should run them all in one loop
// with one file at a time, none coming back.
TEST_F(Interpreter, LongChainRunsWithoutNesting) {
  const int count = 500;
  for (int i = 0; i < count; ++i) {
    std::string text = "@echo off\r\necho " + std::to_string(i) + ">>chain\r\n";
    if (i + 1 < count) {
      text += "f" + std::to_string(i + 1) + ".bat\r\necho back>>log\r\n";
    } else {
      text += "exit 7\r\n";
    }
    Write("f" + std::to_string(i) + ".bat", text);
  }
  BatchResult result = Run("f0.bat");
  EXPECT_EQ(result.end, BatchEnd::kFinished);
  EXPECT_EQ(result.exitStatus, 7);
  EXPECT_EQ(session_.peakDepth, 1u);
  EXPECT_FALSE(Exists("log"));
  std::string expected;
  for (int i = 0; i < count; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(Read("chain"), expected);
}

// Given one file restarting itself by name until a counter file is full, we should loop in
// place as a run pass of many hand-offs does.
TEST_F(Interpreter, FileRestartingItselfLoopsInPlace) {
  Write("loop.bat",
        "@echo off\r\necho x>>count\r\ntest $(wc -l < count) -ge 300\r\nif errorlevel 1 LOOP\r\n"
        "echo done>>log\r\n");
  BatchResult result = Run("loop.bat");
  EXPECT_EQ(result.end, BatchEnd::kFinished);
  EXPECT_EQ(Read("count").size(), 300u * 2);
  EXPECT_EQ(Read("log"), "done\n");
  EXPECT_EQ(session_.peakDepth, 1u);
}

}  // namespace
}  // namespace lxcmd
