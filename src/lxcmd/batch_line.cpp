// One line of a batch file taken apart: its kind, its "if" conditions and its operands.
// Parsing is pure and takes any bytes; parameters (%0-%9) stay in place until the line runs.
#include "lxcmd/batch_line.h"

#include <utility>

#include "lxcmd/words.h"

namespace lxcmd {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  return pos;
}

// True when s holds the keyword (in any case) at pos and the keyword ends there: at the end of
// the line, at a blank, or at one of the characters in enders.
bool HasKeyword(std::string_view s, std::size_t pos, std::string_view keyword,
                std::string_view enders = {}) {
  if (pos > s.size() || s.size() - pos < keyword.size()) return false;
  if (!EqualsIgnoringCase(s.substr(pos, keyword.size()), keyword)) return false;
  std::size_t end = pos + keyword.size();
  return end == s.size() || IsBlank(s[end]) || enders.find(s[end]) != kNone;
}

BatchLine Invalid(BatchLine line, std::string reason) {
  line.kind = LineKind::kInvalid;
  line.conditions.clear();
  line.text = std::move(reason);
  return line;
}

// Reads the condition after "if" at pos into cond; returns the position after it, or kNone
// with reason set.
std::size_t ParseCondition(std::string_view s, std::size_t pos, Condition& cond,
                           std::string& reason) {
  if (HasKeyword(s, pos, "not")) {
    cond.negate = true;
    pos = SkipBlanks(s, pos + 3);
  }
  if (pos >= s.size()) {
    reason = "if needs a condition";
    return kNone;
  }
  if (HasKeyword(s, pos, "errorlevel", "=")) {
    cond.kind = ConditionKind::kErrorLevel;
    pos = SkipBlanks(s, pos + 10);
    while (pos < s.size() && s[pos] == '=') ++pos;
    pos = SkipBlanks(s, pos);
    std::size_t end = WordEnd(s, pos);
    cond.operand = std::string(s.substr(pos, end - pos));
    // A level given through a parameter is checked once it is known.
    bool known = cond.operand.find('%') == std::string::npos;
    if (cond.operand.empty() || (known && !ParseLevel(cond.operand))) {
      reason = "errorlevel needs a number";
      return kNone;
    }
    return end;
  }
  if (HasKeyword(s, pos, "exist")) {
    cond.kind = ConditionKind::kExist;
    pos = SkipBlanks(s, pos + 5);
    std::size_t end = WordEnd(s, pos);
    cond.operand = std::string(s.substr(pos, end - pos));
    if (cond.operand.empty()) {
      reason = "exist needs a file name";
      return kNone;
    }
    return end;
  }
  // TEXT1==TEXT2, blanks allowed around "==".
  cond.kind = ConditionKind::kEqual;
  std::size_t end = pos;
  bool quoted = false;
  for (; end < s.size(); ++end) {
    if (s[end] == '"') {
      quoted = !quoted;
    } else if (!quoted && (IsBlank(s[end]) || s.substr(end, 2) == "==")) {
      break;
    }
  }
  cond.operand = std::string(s.substr(pos, end - pos));
  pos = SkipBlanks(s, end);
  if (s.substr(pos, 2) != "==") {
    reason = "unknown if condition";
    return kNone;
  }
  pos = SkipBlanks(s, pos + 2);
  end = WordEnd(s, pos);
  cond.other = std::string(s.substr(pos, end - pos));
  return end;
}

// Splits an echo text at its first '>' outside quotes: "text > file" or "text >> file".
// Returns false when the text has no redirection.
bool SplitEchoRedirection(BatchLine& line) {
  std::string_view text = line.text;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == '>') {
      std::size_t pos = i + 1;
      if (pos < text.size() && text[pos] == '>') {
        line.append = true;
        ++pos;
      }
      line.target = FirstWord(text.substr(pos));
      std::string_view shown = text.substr(0, i);
      while (!shown.empty() && IsBlank(shown.back())) shown.remove_suffix(1);
      line.text = std::string(shown);
      return true;
    }
  }
  return false;
}

BatchLine ParseEcho(BatchLine line, std::string_view s, std::size_t pos) {
  std::size_t after = pos + 4;
  if (after >= s.size()) {
    line.kind = LineKind::kEchoStatus;
    return line;
  }
  std::string_view rest = s.substr(after + 1);
  if (s[after] != '.') {
    std::string_view word = TrimBlanks(rest);
    if (word.empty()) {
      line.kind = LineKind::kEchoStatus;
      return line;
    }
    if (EqualsIgnoringCase(word, "on")) {
      line.kind = LineKind::kEchoOn;
      return line;
    }
    if (EqualsIgnoringCase(word, "off")) {
      line.kind = LineKind::kEchoOff;
      return line;
    }
  }
  line.kind = LineKind::kEchoText;
  line.text = std::string(rest);
  if (SplitEchoRedirection(line) && line.target.empty()) {
    return Invalid(std::move(line), "echo redirection needs a file name");
  }
  return line;
}

}  // namespace

BatchLine ParseLine(std::string_view s) {
  BatchLine line;
  if (s.find('\0') != kNone) return Invalid(std::move(line), "line holds a NUL byte");
  std::size_t pos = SkipBlanks(s, 0);
  if (pos < s.size() && s[pos] == '@') {
    line.silent = true;
    while (pos < s.size() && (s[pos] == '@' || IsBlank(s[pos]))) ++pos;
  }
  if (pos >= s.size()) return line;

  while (HasKeyword(s, pos, "if")) {
    Condition cond;
    std::string reason;
    std::size_t end = ParseCondition(s, SkipBlanks(s, pos + 2), cond, reason);
    if (end == kNone) return Invalid(std::move(line), std::move(reason));
    pos = SkipBlanks(s, end);
    if (pos >= s.size()) return Invalid(std::move(line), "if needs a command");
    line.conditions.push_back(std::move(cond));
  }

  if (s[pos] == ':') {
    line.kind = LineKind::kLabel;
    line.text = FirstWord(s.substr(pos + 1));
  } else if (HasKeyword(s, pos, "rem")) {
    line.kind = LineKind::kRem;
    line.text = std::string(TrimBlanks(s.substr(pos + 3)));
  } else if (HasKeyword(s, pos, "echo", ".")) {
    return ParseEcho(std::move(line), s, pos);
  } else if (HasKeyword(s, pos, "goto")) {
    std::string label = FirstWord(s.substr(pos + 4));
    std::size_t colons = label.find_first_not_of(':');
    line.kind = LineKind::kGoto;
    line.text = colons == std::string::npos ? std::string() : label.substr(colons);
    if (line.text.empty()) return Invalid(std::move(line), "goto needs a label");
  } else if (HasKeyword(s, pos, "del") || HasKeyword(s, pos, "erase")) {
    std::size_t length = HasKeyword(s, pos, "del") ? 3 : 5;
    line.kind = LineKind::kDel;
    line.text = std::string(TrimBlanks(s.substr(pos + length)));
    if (line.text.empty()) return Invalid(std::move(line), "del needs a file name");
  } else if (HasKeyword(s, pos, "cd", ".") || HasKeyword(s, pos, "chdir", ".")) {
    std::size_t length = HasKeyword(s, pos, "cd", ".") ? 2 : 5;
    line.kind = LineKind::kCd;
    line.text = std::string(TrimBlanks(s.substr(pos + length)));
  } else if (HasKeyword(s, pos, "call")) {
    line.kind = LineKind::kCall;
    line.text = std::string(TrimBlanks(s.substr(pos + 4)));
    if (line.text.empty()) return Invalid(std::move(line), "call needs a batch file");
  } else {
    line.kind = LineKind::kCommand;
    line.text = std::string(s.substr(pos));
  }
  return line;
}

}  // namespace lxcmd
