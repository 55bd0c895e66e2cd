// Word and letter-case helpers shared by the batch-line parser, the file lookup and the runner.
// Blanks are spaces and tabs; a double-quoted stretch keeps its blanks inside one word.
#include "lxcmd/words.h"

#include <climits>

namespace lxcmd {
namespace {

// Compares byte values without the locale, so bytes of non-ASCII letters pass through unchanged.
char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction would wrap round and
  // substr would throw.
  return text.size() >= suffix.size() &&
         EqualsIgnoringCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && IsBlank(text[end - 1])) --end;
  // The result is a view into the caller's characters, valid only while they live; all-blank text
  // gives an empty one.
  return text.substr(begin, end - begin);
}

// Quotes toggle anywhere in a word, so a"b c"d is one word; an unclosed quote runs to the end of
// text. The scan starts unquoted, so pos must not lie inside a quoted stretch.
std::size_t WordEnd(std::string_view text, std::size_t pos) {
  bool quoted = false;
  for (; pos < text.size(); ++pos) {
    if (text[pos] == '"') {
      quoted = !quoted;
    } else if (!quoted && IsBlank(text[pos])) {
      break;
    }
  }
  return pos;
}

std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;
    // text[pos] is not blank here, so end lies past pos and each round moves on.
    std::size_t end = WordEnd(text, pos);
    words.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return words;
}

std::string FirstWord(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return std::string(text.substr(pos, WordEnd(text, pos) - pos));
}

std::string Unquote(std::string_view word) {
  std::string result;
  result.reserve(word.size());
  for (char c : word) {
    if (c != '"') result.push_back(c);
  }
  return result;
}

std::optional<int> ParseLevel(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Testing before multiplying avoids signed overflow: with a 32-bit int and digit 7 the limit
    // is 214748364, so 2147483647 is still exact. Once at INT_MAX, value stays there, while later
    // characters are still checked.
    value = (value > (INT_MAX - digit) / 10) ? INT_MAX : value * 10 + digit;
  }
  return value;
}

}  // namespace lxcmd
