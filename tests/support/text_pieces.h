// Small text builders the test suites share.
#pragma once

#include <string>

namespace lumvex::testing {

// `piece` `times` over, end to end.
inline std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

}  // namespace lumvex::testing
