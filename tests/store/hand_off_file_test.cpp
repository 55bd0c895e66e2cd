// Tests for recognising the hand-off file Lumvex writes: its exact six-line shape and nothing
// else, with the command line taken byte for byte.
#include "store/hand_off_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvex {
namespace {

std::string Written(const std::string& command, const std::string& n) {
  return "@echo off\r\n" + command + "\r\nif errorlevel=1 goto bad\r\nlx.bat +++" + n +
         "\r\n:bad\r\nlx.bat e+++" + n + "\r\n";
}

struct ShapeCase {
  std::string bytes;
  bool recognised;
  std::string command;
  int item;
};

// Given the file Lumvex writes for any command and item 1 to 10, we should find the command
// and the item; given anything that differs by a byte, we should see an ordinary batch file.
TEST(RecogniseHandOffFile, TakesExactlyTheSixLineShape) {
  const std::string w = Written("echo hi; sleep 2", "3");
  const std::vector<ShapeCase> cases = {
      {w, true, "echo hi; sleep 2", 3},
      {Written("", "1"), true, "", 1},
      {Written("printf '%03d' 7 %1 %%", "10"), true, "printf '%03d' 7 %1 %%", 10},
      {Written(":bad", "2"), true, ":bad", 2},
      {Written("if errorlevel=1 goto bad", "2"), true, "if errorlevel=1 goto bad", 2},
      {Written("a\rb\x1a"
               "c",
               "4"),
       true,
       "a\rb\x1a"
       "c",
       4},  // bytes Lumvex passes on
      {Written("x\r", "5"), true, "x\r", 5},
      // Recognised, so that it never runs as batch lines; the interpreter refuses it.
      {Written("two\nlines", "3"), true, "two\nlines", 3},
      {Written("a\r\nif errorlevel=1 goto bad\r\nlx.bat +++1\r\nsleep 15 &", "2"), true,
       "a\r\nif errorlevel=1 goto bad\r\nlx.bat +++1\r\nsleep 15 &", 2},
      {Written("x", "0"), false, "", 0},
      {Written("x", "11"), false, "", 0},
      {Written("x", "03"), false, "", 0},
      {Written("x", "+3"), false, "", 0},
      {Written("x", ""), false, "", 0},
      {"@echo off\r\nx\r\nif errorlevel=1 goto bad\r\nlx.bat +++3\r\n:bad\r\nlx.bat e+++4\r\n",
       false, "", 0},
      {w + "\r\n", false, "", 0},
      {w.substr(0, w.size() - 2), false, "", 0},
      {w + "\x1a", false, "", 0},
      {"@ECHO OFF" + w.substr(9), false, "", 0},
      {"@echo off\nx\nif errorlevel=1 goto bad\nlx.bat +++3\n:bad\nlx.bat e+++3\n", false, "", 0},
      {"@echo off\r\nif exist lxshell.bat del lxshell.bat\r\nlumvex %1\r\n", false, "", 0},
      {"", false, "", 0},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::optional<HandOffParts> file = RecogniseHandOffFile(c.bytes);
    ASSERT_EQ(file.has_value(), c.recognised);
    if (!file) continue;
    EXPECT_EQ(file->command, c.command);
    EXPECT_EQ(file->item, c.item);
    std::string rebuilt;
    for (std::size_t i = 0; i < kHandOffLineCount; ++i)
      rebuilt += HandOffLine(file->command, file->item, i) + "\r\n";
    EXPECT_EQ(rebuilt, c.bytes) << "the lines run are the lines written";
  }
}

}  // namespace
}  // namespace lumvex
