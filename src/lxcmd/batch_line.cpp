// One line of a batch file taken apart: its kind, its "if" conditions and its operands.
// Parsing is pure and takes any bytes; parameters (%0-%9) stay in place until the line runs.
#include "lxcmd/batch_line.h"

#include <initializer_list>
#include <utility>

#include "lxcmd/words.h"

namespace lxcmd {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::size_t SkipBlanks(std::string_view s, std::size_t pos) {
  while (pos < s.size() && IsBlank(s[pos])) ++pos;
  return pos;
}

// The comparison of an "if" between two texts.
constexpr std::string_view kEquals = "==";

// The position right after the first of the keywords that s holds (in any case) at pos and
// that ends there: at the end of the line, at a blank, or at one of the characters in enders.
// kNone when s holds none of them.
std::size_t KeywordEnd(std::string_view s, std::size_t pos,
                       std::initializer_list<std::string_view> keywords,
                       std::string_view enders = {}) {
  for (std::string_view keyword : keywords) {
    if (pos > s.size() || s.size() - pos < keyword.size()) continue;
    if (!EqualsIgnoringCase(s.substr(pos, keyword.size()), keyword)) continue;
    std::size_t end = pos + keyword.size();
    if (end == s.size() || IsBlank(s[end]) || enders.find(s[end]) != kNone) return end;
  }
  return kNone;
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
  if (const std::size_t after = KeywordEnd(s, pos, {"not"}); after != kNone) {
    cond.negate = true;
    pos = SkipBlanks(s, after);
  }
  if (pos >= s.size()) {
    reason = "if needs a condition";
    return kNone;
  }
  if (const std::size_t after = KeywordEnd(s, pos, {"errorlevel"}, "="); after != kNone) {
    cond.kind = ConditionKind::kErrorLevel;
    pos = SkipBlanks(s, after);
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
  if (const std::size_t after = KeywordEnd(s, pos, {"exist"}); after != kNone) {
    cond.kind = ConditionKind::kExist;
    pos = SkipBlanks(s, after);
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
    } else if (!quoted && (IsBlank(s[end]) || s.substr(end, kEquals.size()) == kEquals)) {
      break;
    }
  }
  cond.operand = std::string(s.substr(pos, end - pos));
  pos = SkipBlanks(s, end);
  if (s.substr(pos, kEquals.size()) != kEquals) {
    reason = "unknown if condition";
    return kNone;
  }
  pos = SkipBlanks(s, pos + kEquals.size());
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

// after: the position right after the keyword "echo".
BatchLine ParseEcho(BatchLine line, std::string_view s, std::size_t after) {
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

  for (;;) {
    const std::size_t afterIf = KeywordEnd(s, pos, {"if"});
    if (afterIf == kNone) break;
    Condition cond;
    std::string reason;
    std::size_t end = ParseCondition(s, SkipBlanks(s, afterIf), cond, reason);
    if (end == kNone) return Invalid(std::move(line), std::move(reason));
    pos = SkipBlanks(s, end);
    if (pos >= s.size()) return Invalid(std::move(line), "if needs a command");
    line.conditions.push_back(std::move(cond));
  }

  if (s[pos] == ':') {
    line.kind = LineKind::kLabel;
    line.text = FirstWord(s.substr(pos + 1));
  } else if (const std::size_t afterRem = KeywordEnd(s, pos, {"rem"}); afterRem != kNone) {
    line.kind = LineKind::kRem;
    line.text = std::string(TrimBlanks(s.substr(afterRem)));
  } else if (const std::size_t afterEcho = KeywordEnd(s, pos, {"echo"}, "."); afterEcho != kNone) {
    return ParseEcho(std::move(line), s, afterEcho);
  } else if (const std::size_t afterGoto = KeywordEnd(s, pos, {"goto"}); afterGoto != kNone) {
    std::string label = FirstWord(s.substr(afterGoto));
    std::size_t colons = label.find_first_not_of(':');
    line.kind = LineKind::kGoto;
    line.text = colons == std::string::npos ? std::string() : label.substr(colons);
    if (line.text.empty()) return Invalid(std::move(line), "goto needs a label");
  } else if (const std::size_t afterDel = KeywordEnd(s, pos, {"del", "erase"}); afterDel != kNone) {
    line.kind = LineKind::kDel;
    line.text = std::string(TrimBlanks(s.substr(afterDel)));
    if (line.text.empty()) return Invalid(std::move(line), "del needs a file name");
  } else if (const std::size_t afterCd = KeywordEnd(s, pos, {"cd", "chdir"}, ".");
             afterCd != kNone) {
    line.kind = LineKind::kCd;
    line.text = std::string(TrimBlanks(s.substr(afterCd)));
  } else if (const std::size_t afterCall = KeywordEnd(s, pos, {"call"}); afterCall != kNone) {
    line.kind = LineKind::kCall;
    line.text = std::string(TrimBlanks(s.substr(afterCall)));
    if (line.text.empty()) return Invalid(std::move(line), "call needs a batch file");
  } else {
    line.kind = LineKind::kCommand;
    line.text = std::string(s.substr(pos));
  }
  return line;
}

}  // namespace lxcmd
