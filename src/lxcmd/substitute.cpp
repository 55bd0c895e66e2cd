// Puts batch parameters (%0-%9) into a line's text; "%%" stands for a literal '%'.
// For a shell command line each value becomes one single-quoted shell word.
#include "lxcmd/substitute.h"

namespace lxcmd {

std::string QuoteShellWord(std::string_view value) {
  std::string word = "'";
  for (char c : value) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word.push_back(c);
    }
  }
  word.push_back('\'');
  return word;
}

std::string SubstituteParameters(std::string_view text, const std::vector<std::string>& params,
                                 ParameterQuoting quoting) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c != '%' || i + 1 >= text.size()) {
      result.push_back(c);
    } else if (next == '%') {
      result.push_back('%');
      ++i;
    } else if (next >= '0' && next <= '9') {
      std::size_t index = static_cast<std::size_t>(next - '0');
      if (index < params.size() && !params[index].empty()) {
        result +=
            quoting == ParameterQuoting::kShellWord ? QuoteShellWord(params[index]) : params[index];
      }
      ++i;
    } else {
      result.push_back(c);
    }
  }
  return result;
}

}  // namespace lxcmd
