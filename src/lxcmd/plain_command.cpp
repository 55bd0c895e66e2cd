// Tells a command line that needs no shell from one that does: a line of plain words (such as
// the launcher's "lumvex '+++3'") can be started directly, which spares a shell per line.
#include "lxcmd/plain_command.h"

#include <algorithm>
#include <iterator>

#include "lxcmd/words.h"

namespace lxcmd {
namespace {

bool IsPlainCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  constexpr std::string_view kPlain = "_-./,:+=@%";
  return kPlain.find(c) != std::string_view::npos;
}

// Names that a shell runs itself, or reads as part of its grammar, when they come first: run
// directly they would do something else, or nothing, or fail.
constexpr std::string_view kShellNames[] = {
    // reserved words
    "!", "{", "}", "case", "do", "done", "elif", "else", "esac", "fi", "for", "function", "if",
    "in", "select", "then", "time", "until", "while", "[[", "]]", "coproc",
    // builtins of the POSIX shell and of the common /bin/sh implementations
    ".", ":", "[", "alias", "bg", "break", "cd", "chdir", "command", "continue", "echo", "eval",
    "exec", "exit", "export", "false", "fc", "fg", "getopts", "hash", "jobs", "kill", "local",
    "printf", "pwd", "read", "readonly", "return", "set", "shift", "test", "times", "trap", "true",
    "type", "ulimit", "umask", "unalias", "unset", "wait", "builtin", "caller", "declare", "dirs",
    "disown", "enable", "help", "history", "let", "logout", "mapfile", "popd", "pushd", "readarray",
    "shopt", "source", "suspend", "typeset"};

bool IsShellName(std::string_view word) {
  return std::find(std::begin(kShellNames), std::end(kShellNames), word) != std::end(kShellNames);
}

}  // namespace

std::optional<std::vector<std::string>> PlainCommandWords(std::string_view line) {
  std::vector<std::string> words;
  bool firstQuoted = false;
  std::size_t pos = 0;
  while (true) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size()) break;
    std::string word;
    bool quoted = false;
    while (pos < line.size() && !IsBlank(line[pos])) {
      char c = line[pos];
      if (c == '\'') {
        std::size_t close = line.find('\'', pos + 1);
        if (close == std::string_view::npos) return std::nullopt;  // the shell's own error
        word.append(line.substr(pos + 1, close - pos - 1));
        quoted = true;
        pos = close + 1;
      } else if (IsPlainCharacter(c)) {
        word.push_back(c);
        ++pos;
      } else {
        return std::nullopt;
      }
    }
    if (words.empty()) firstQuoted = quoted;
    words.push_back(std::move(word));
  }
  if (words.empty() || firstQuoted) return std::nullopt;
  const std::string& name = words.front();
  if (name.empty() || name.find('=') != std::string::npos || IsShellName(name)) {
    return std::nullopt;
  }
  return words;
}

}  // namespace lxcmd
