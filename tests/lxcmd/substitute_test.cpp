// Tests for putting parameters into batch lines: the plain form for the interpreter's own
// steps, and the one-shell-word form for external command lines, checked against /bin/sh.
#include "lxcmd/substitute.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lxcmd {
namespace {

struct SubstituteCase {
  std::string text;
  std::string plain;
  std::string shell;
};

// Given %0-%9, %% and stray '%' in a line, we should replace exactly the parameters.
TEST(SubstituteParameters, ReplacesParametersAndKeepsOtherText) {
  const std::vector<std::string> params = {"lx.bat", "+++3", "", "a b"};
  const std::vector<SubstituteCase> cases = {
      {"lumvex %1", "lumvex +++3", "lumvex '+++3'"},
      {"%0 %1", "lx.bat +++3", "'lx.bat' '+++3'"},
      {"[%2]", "[]", "[]"},
      {"[%9]", "[]", "[]"},
      {"%3", "a b", "'a b'"},
      {"%1%3", "+++3a b", "'+++3''a b'"},
      {"100%%", "100%", "100%"},
      {"%%1", "%1", "%1"},
      {"%", "%", "%"},
      {"50% off", "50% off", "50% off"},
      {"date +%Y", "date +%Y", "date +%Y"},
      {"", "", ""},
  };
  for (const SubstituteCase& c : cases) {
    SCOPED_TRACE("text: [" + c.text + "]");
    EXPECT_EQ(SubstituteParameters(c.text, params, ParameterQuoting::kPlain), c.plain);
    EXPECT_EQ(SubstituteParameters(c.text, params, ParameterQuoting::kShellWord), c.shell);
  }
}

TEST(QuoteShellWord, EscapesEmbeddedSingleQuotes) {
  EXPECT_EQ(QuoteShellWord("it's"), "'it'\\''s'");
  EXPECT_EQ(QuoteShellWord("''"), "''\\'''\\'''");
  EXPECT_EQ(QuoteShellWord(""), "''");
}

std::string ShellOutput(const std::string& command) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<popen failed>";
  char buffer[256];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
  pclose(pipe);
  return output;
}

// Given values full of shell syntax, we should hand each to the shell as exactly one word
// holding exactly the value, so no argument can change what the shell runs.
TEST(SubstituteParameters, ShellWordReachesTheCommandUnchanged) {
  const std::vector<std::string> values = {
      "a b",
      "; echo INJECTED",
      "$(echo INJECTED)",
      "`echo INJECTED`",
      "it's",
      "\"quoted\"",
      "*",
      "a\tb  c",
      "\\n\\",
      "$HOME",
      "--",
      "line\nbreak",
      "'",
      "a'b'c",
      "&& false |",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE("value: [" + value + "]");
    std::vector<std::string> params = {"t.bat", value};
    std::string command =
        SubstituteParameters("printf '[%%s]' %1 %2", params, ParameterQuoting::kShellWord);
    EXPECT_EQ(ShellOutput(command), "[" + value + "]");
  }
}

}  // namespace
}  // namespace lxcmd
