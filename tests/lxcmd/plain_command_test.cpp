// Tests for telling command lines that can start their program directly from those that need
// the shell: any shell syntax, builtin or reserved word sends a line to /bin/sh -c.
#include "lxcmd/plain_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lxcmd/substitute.h"

namespace lxcmd {
namespace {

struct PlainCase {
  std::string line;
  std::vector<std::string> words;  // empty: the line needs the shell
};

// Given lines as the launcher's parameters make them, we should get their words; given shell
// syntax anywhere, a builtin, a reserved word or an assignment first, we should get nothing.
TEST(PlainCommandWords, SplitsPlainLinesAndLeavesTheRestToTheShell) {
  const std::vector<PlainCase> cases = {
      {"lumvex", {"lumvex"}},
      {"lumvex '+++3'", {"lumvex", "+++3"}},
      {"lumvex 'e+++10'  ", {"lumvex", "e+++10"}},
      {"lumvex ", {"lumvex"}},
      {"\tlumvex\t'/S'", {"lumvex", "/S"}},
      {"lumvex 'it'\\''s'", {}},
      {"lumvex 'a b' c''d ''", {"lumvex", "a b", "cd", ""}},
      {"/usr/bin/env -i A=1 x,y:z@w%", {"/usr/bin/env", "-i", "A=1", "x,y:z@w%"}},
      {"./tool.sh --flag=1", {"./tool.sh", "--flag=1"}},
      {"lumvex '$HOME;`x`|&><*?'", {"lumvex", "$HOME;`x`|&><*?"}},
      {"", {}},
      {"   ", {}},
      {"'lumvex' x", {}},
      {"'' x", {}},
      {"A=1 lumvex", {}},
      {"lumvex 'unclosed", {}},
      {"lumvex \"quoted\"", {}},
      {"lumvex $HOME", {}},
      {"lumvex a;b", {}},
      {"lumvex && x", {}},
      {"lumvex | x", {}},
      {"lumvex > out", {}},
      {"lumvex < in", {}},
      {"lumvex *", {}},
      {"lumvex a?", {}},
      {"lumvex [ab]", {}},
      {"lumvex ~", {}},
      {"lumvex #comment", {}},
      {"lumvex \\x", {}},
      {"lumvex `x`", {}},
      {"lumvex (x)", {}},
      {"lumvex {a,b}", {}},
      {"lumvex !x", {}},
      {"lumvex caf\xc3\xa9", {}},
      {"cd sub", {}},
      {"echo hi", {}},
      {"exit 3", {}},
      {"true", {}},
      {"if x", {}},
      {"for i", {}},
      {"exec lumvex", {}},
      {". ./env", {}},
      {": x", {}},
      {"[ -f x ]", {}},
      {"source x", {}},
      {"ulimit -n", {}},
      {"umask 022", {}},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<std::vector<std::string>> words = PlainCommandWords(c.line);
    if (c.words.empty()) {
      EXPECT_FALSE(words.has_value());
    } else {
      ASSERT_TRUE(words.has_value());
      EXPECT_EQ(*words, c.words);
    }
  }
}

// Given any parameter value put in as a shell word, we should get it back as one word, the same
// bytes, or leave the line to the shell; never a word that differs from the value.
TEST(PlainCommandWords, ParametersComeBackWhole) {
  for (std::string value : {"+++1", "e+++7", "/S", "it's", "a b", "", "x'y'z", "'", "%1", "--"}) {
    SCOPED_TRACE(value);
    std::string line = "lumvex " + QuoteShellWord(value);
    std::optional<std::vector<std::string>> words = PlainCommandWords(line);
    if (!words) continue;  // the shell takes it, which is always right
    ASSERT_EQ(words->size(), 2u);
    EXPECT_EQ((*words)[1], value);
  }
  EXPECT_TRUE(PlainCommandWords("lumvex " + QuoteShellWord("+++1")).has_value());
}

}  // namespace
}  // namespace lxcmd
