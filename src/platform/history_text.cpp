// The run history's wording, shared by every system's writer: an item's event and the escaping
// of what a line may not hold.
#include <string>
#include <string_view>

#include "platform/history_file.h"

namespace lumvex {
namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

}  // namespace

std::string ItemHistoryEvent(int itemNumber, std::string_view name, std::string_view outcome) {
  std::string event = "item " + std::to_string(itemNumber) + " \"";
  event.append(name);
  event.append("\": ");
  event.append(outcome);
  return event;
}

std::string EscapedHistoryText(std::string_view line) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(line.size());
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (!IsControl(c)) {
      text.push_back(ch);
      continue;
    }
    text.append("\\x");
    text.push_back(kHex[c >> 4]);
    text.push_back(kHex[c & 0xf]);
  }
  return text;
}

}  // namespace lumvex
