// Tests for taking batch lines apart: every line form, letter case, "if" conditions, lines
// that cannot run, and arbitrary bytes.
#include "lxcmd/batch_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace lxcmd {
namespace {

// Feeds ParseLine one line at a time and compares the BatchLine it returns field by field. Most
// tests walk a table that pairs a line with its expected parts, and put the line in a SCOPED_TRACE
// so that a failure names its input. The last two build their input instead, one a very long chain
// and one seeded random bytes. No test leaves state for another, so their order does not matter.
struct FormCase {
  std::string line;
  LineKind kind;
  std::string text;
  bool silent = false;
};

// Given each simple line form, we should get its kind, its operand text and the "@" flag.
TEST(ParseLine, RecognisesEveryLineForm) {
  // Neighbouring rows pin down where a keyword ends: "cd.." is still a cd and "echo.off" prints
  // "off", but "remark" and "delete x" are commands. "echo off now" is text because only a lone
  // "off" switches echo. Trailing blanks stay in echo text and commands but are cut from a del
  // list. A label or goto keeps just its first word, in the case it was typed, and "%1" comes back
  // unexpanded.
  const std::vector<FormCase> cases = {
      {"", LineKind::kEmpty, ""},
      {"  \t ", LineKind::kEmpty, ""},
      {"@", LineKind::kEmpty, "", true},
      {"@echo off", LineKind::kEchoOff, "", true},
      {"  @ echo off", LineKind::kEchoOff, "", true},
      {"ECHO OFF", LineKind::kEchoOff, ""},
      {"echo  On ", LineKind::kEchoOn, ""},
      {"echo", LineKind::kEchoStatus, ""},
      {"echo   ", LineKind::kEchoStatus, ""},
      {"echo.", LineKind::kEchoText, ""},
      {"echo.off", LineKind::kEchoText, "off"},
      {"echo hello  world ", LineKind::kEchoText, "hello  world "},
      {"Echo\thi", LineKind::kEchoText, "hi"},
      {"echo off now", LineKind::kEchoText, "off now"},
      {"echo \"a>b\"", LineKind::kEchoText, "\"a>b\""},
      {"rem Lumvex launcher", LineKind::kRem, "Lumvex launcher"},
      {"REM", LineKind::kRem, ""},
      {"@rem quiet", LineKind::kRem, "quiet", true},
      {":bad", LineKind::kLabel, "bad"},
      {"  :Bad  trailing words", LineKind::kLabel, "Bad"},
      {":", LineKind::kLabel, ""},
      {"goto bad", LineKind::kGoto, "bad"},
      {"GOTO :Bad more", LineKind::kGoto, "Bad"},
      {"goto %1", LineKind::kGoto, "%1"},
      {"del lxshell.bat", LineKind::kDel, "lxshell.bat"},
      {"ERASE a.txt \"b c.txt\" ", LineKind::kDel, "a.txt \"b c.txt\""},
      {"cd sub", LineKind::kCd, "sub"},
      {"cd..", LineKind::kCd, ".."},
      {"CHDIR /tmp", LineKind::kCd, "/tmp"},
      {"cd", LineKind::kCd, ""},
      {"call b.bat x y", LineKind::kCall, "b.bat x y"},
      {"CALL  sub", LineKind::kCall, "sub"},
      {"lx.bat +++3", LineKind::kCommand, "lx.bat +++3"},
      {"  ls -l ", LineKind::kCommand, "ls -l "},
      {"remark", LineKind::kCommand, "remark"},
      {"echoes", LineKind::kCommand, "echoes"},
      {"ifx y", LineKind::kCommand, "ifx y"},
      {"delete x", LineKind::kCommand, "delete x"},
      {"callback", LineKind::kCommand, "callback"},
      {"gotoxy", LineKind::kCommand, "gotoxy"},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE("line: [" + c.line + "]");
    BatchLine line = ParseLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.text, c.text);
    EXPECT_EQ(line.silent, c.silent);
    EXPECT_TRUE(line.conditions.empty());
  }
}

// Given an echo with '>' or '>>', we should split off the file it writes to.
TEST(ParseLine, SplitsEchoRedirection) {
  BatchLine append = ParseLine("echo %1>> record.txt");
  EXPECT_EQ(append.kind, LineKind::kEchoText);
  EXPECT_EQ(append.text, "%1");
  EXPECT_EQ(append.target, "record.txt");
  EXPECT_TRUE(append.append);

  // The blanks before '>' belong to neither part, so "done  " gives "done", while the quotes
  // around the file name stay in the target.
  BatchLine replace = ParseLine("echo.done  >\"out file.txt\"");
  EXPECT_EQ(replace.text, "done");
  EXPECT_EQ(replace.target, "\"out file.txt\"");
  EXPECT_FALSE(replace.append);

  // A '>' with no name after it makes the whole line invalid, but one inside quotes is plain text
  // and sets no target.
  EXPECT_EQ(ParseLine("echo a >").kind, LineKind::kInvalid);
  EXPECT_TRUE(ParseLine("echo \"x>y\"").target.empty());
}

struct IfCase {
  std::string line;
  std::vector<Condition> conditions;
  // The kind and text describe the step left after the last condition, not the "if" itself.
  LineKind kind;
  std::string text;
};

// Compares field by field, so a field added to Condition must be added here too or the tables will
// not notice when it is wrong.
bool SameCondition(const Condition& a, const Condition& b) {
  return a.kind == b.kind && a.negate == b.negate && a.operand == b.operand && a.other == b.other;
}

// Given "if" lines in each form, we should get the conditions in order and the step they guard.
TEST(ParseLine, ReadsIfConditions) {
  using K = ConditionKind;
  // Operands stay as text, quotes included, so "12" and "%1" are both accepted as levels. Each
  // "not" belongs to its own condition: "if exist a if not errorlevel 1 call b" gives a plain
  // exist "a", then a negated error level "1", then a call of "b".
  const std::vector<IfCase> cases = {
      {"if errorlevel=1 goto bad", {{K::kErrorLevel, false, "1", ""}}, LineKind::kGoto, "bad"},
      {"if errorlevel 1 goto bad", {{K::kErrorLevel, false, "1", ""}}, LineKind::kGoto, "bad"},
      {"IF ErrorLevel = 12 GoTo bad", {{K::kErrorLevel, false, "12", ""}}, LineKind::kGoto, "bad"},
      {"if not errorlevel 3 echo low",
       {{K::kErrorLevel, true, "3", ""}},
       LineKind::kEchoText,
       "low"},
      {"if errorlevel %1 goto x", {{K::kErrorLevel, false, "%1", ""}}, LineKind::kGoto, "x"},
      {"if exist lxshell.bat lxshell.bat",
       {{K::kExist, false, "lxshell.bat", ""}},
       LineKind::kCommand,
       "lxshell.bat"},
      {"if exist lxshell.bat del lxshell.bat",
       {{K::kExist, false, "lxshell.bat", ""}},
       LineKind::kDel,
       "lxshell.bat"},
      {"If Not Exist \"a b\" echo none",
       {{K::kExist, true, "\"a b\"", ""}},
       LineKind::kEchoText,
       "none"},
      {"if \"%1\"==\"\" goto none",
       {{K::kEqual, false, "\"%1\"", "\"\""}},
       LineKind::kGoto,
       "none"},
      {"if a == b echo same", {{K::kEqual, false, "a", "b"}}, LineKind::kEchoText, "same"},
      {"if not %1==/s goto plain", {{K::kEqual, true, "%1", "/s"}}, LineKind::kGoto, "plain"},
      {"if exist a if not errorlevel 1 call b",
       {{K::kExist, false, "a", ""}, {K::kErrorLevel, true, "1", ""}},
       LineKind::kCall,
       "b"},
  };
  for (const IfCase& c : cases) {
    SCOPED_TRACE("line: [" + c.line + "]");
    BatchLine line = ParseLine(c.line);
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.text, c.text);
    // This has to be an ASSERT, because the loop below indexes the parsed conditions by the
    // expected count and would read past the end of a shorter list.
    ASSERT_EQ(line.conditions.size(), c.conditions.size());
    for (std::size_t i = 0; i < c.conditions.size(); ++i) {
      EXPECT_TRUE(SameCondition(line.conditions[i], c.conditions[i])) << "condition " << i;
    }
  }
}

// Given lines the interpreter cannot run, we should get kInvalid with a reason and no
// conditions, so nothing of them runs.
TEST(ParseLine, RejectsLinesThatCannotRun) {
  // "if exist a if" matters because its first condition is complete, yet the result must still
  // carry none. The last two rows pass a length because a string built from a plain literal ends
  // at the first NUL: without the 8, the line would be the valid "echo a".
  const std::vector<std::string> lines = {
      "if",
      "if not",
      "if errorlevel",
      "if errorlevel=",
      "if errorlevel x goto bad",
      "if errorlevel -1 goto bad",
      "if errorlevel 1",
      "if errorlevel 1   ",
      "if exist",
      "if exist a",
      "if foo bar",
      "if a==b",
      "if \"a==b goto x",
      "if exist a if",
      "goto",
      "goto :",
      "del",
      "erase   ",
      "call",
      std::string("echo a\0b", 8),
      std::string("\0", 1),
  };
  for (const std::string& text : lines) {
    SCOPED_TRACE("line: [" + text + "]");
    BatchLine line = ParseLine(text);
    EXPECT_EQ(line.kind, LineKind::kInvalid);
    // On an invalid line the text holds the reason instead of an operand, so it must not be empty.
    EXPECT_FALSE(line.text.empty());
    EXPECT_TRUE(line.conditions.empty());
  }
}

// Given a line of a hundred thousand chained "if"s, we should read them all without recursing.
TEST(ParseLine, ReadsVeryLongConditionChains) {
  // Each link is 11 bytes, so the line grows to about 1.1 million bytes, where one stack frame per
  // "if" could exhaust the stack.
  std::string text;
  const std::size_t count = 100000;
  for (std::size_t i = 0; i < count; ++i) text += "if exist a ";
  text += "echo deep";
  BatchLine line = ParseLine(text);
  EXPECT_EQ(line.kind, LineKind::kEchoText);
  EXPECT_EQ(line.text, "deep");
  EXPECT_EQ(line.conditions.size(), count);
}

// Given random bytes biased towards the characters the parser looks at, we should always get a
// consistent result: kInvalid for a NUL byte, and no conditions on an invalid line.
TEST(ParseLine, StaysConsistentOnGarbage) {
  static const char kAlphabet[] = "ifnotexisterrorlevel=echo.@:%\" \t\r\n>goto\0\x1a\xff";
  // The size is taken from the array, less its terminator, so the NUL inside the alphabet and the
  // bytes after it are kept.
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 random(20240607);
  for (int round = 0; round < 20000; ++round) {
    std::size_t length = random() % 64;
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
      // About one byte in four can have any value and the rest come from the alphabet, so a NUL
      // can arrive either way.
      text.push_back(random() % 4 == 0 ? static_cast<char>(random() % 256)
                                       : alphabet[random() % alphabet.size()]);
    }
    BatchLine line = ParseLine(text);
    // This holds in one direction only, as a line without a NUL may be invalid for other reasons.
    if (text.find('\0') != std::string::npos) {
      EXPECT_EQ(line.kind, LineKind::kInvalid);
    }
    if (line.kind == LineKind::kInvalid) {
      EXPECT_TRUE(line.conditions.empty());
    }
    // Conditions must guard a step, so an "if" with nothing after it has to come back as kInvalid,
    // not as an empty line with conditions.
    if (!line.conditions.empty()) {
      EXPECT_NE(line.kind, LineKind::kEmpty);
    }
  }
}

}  // namespace
}  // namespace lxcmd
