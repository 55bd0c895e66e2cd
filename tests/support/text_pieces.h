// Small text builders the test suites share.
#pragma once

#include <algorithm>
#include <string>

namespace lumvex::testing {

// `piece` `times` over, end to end.
inline std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// `text` with blanks after it up to `width` characters; a longer text as it is.
inline std::string Padded(const std::string& text, int width) {
  return text +
         std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ');
}

}  // namespace lumvex::testing
