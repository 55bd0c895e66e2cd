// Word and letter-case helpers shared by the batch-line parser, the file lookup and the runner.
// Blanks are spaces and tabs; a double-quoted stretch keeps its blanks inside one word.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lxcmd {

bool IsBlank(char c);

// ASCII letters only: batch keywords and file names compare without regard to case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix);

std::string_view TrimBlanks(std::string_view text);

// Index of the first blank at or after pos that is outside double quotes, or text.size().
std::size_t WordEnd(std::string_view text, std::size_t pos);

// Splits at blanks; quotes stay in the words ("a b" is one word, quotes included).
std::vector<std::string> SplitWords(std::string_view text);

// The first word of text, or empty.
std::string FirstWord(std::string_view text);

// Drops every double quote: the name a quoted word stands for.
std::string Unquote(std::string_view word);

// A decimal error level such as "1" or "255"; values past the int range saturate.
std::optional<int> ParseLevel(std::string_view text);

}  // namespace lxcmd
