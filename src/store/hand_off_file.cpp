// The one-shot hand-off batch file's six lines.
#include "store/hand_off_file.h"

namespace lumvex {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kFirstLine = "@echo off";
constexpr std::string_view kTestLine = "if errorlevel=1 goto bad";
constexpr std::string_view kGoodCall = "lx.bat +++";
constexpr std::string_view kBadLabel = ":bad";
constexpr std::string_view kBadCall = "lx.bat e+++";

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The item number as lumvex writes it: 1 to 10, no sign, no leading zero. Takes the digits off
// the front of text.
std::optional<int> TakeItemNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && digits < 2 && text[digits] >= '0' && text[digits] <= '9') {
    ++digits;
  }
  if (digits == 0 || text[0] == '0') return std::nullopt;
  int n = 0;
  for (std::size_t i = 0; i < digits; ++i) n = n * 10 + (text[i] - '0');
  if (n > 10) return std::nullopt;
  text.remove_prefix(digits);
  return n;
}

}  // namespace

std::string HandOffLine(std::string_view command, int itemNumber, std::size_t index) {
  const std::string n = std::to_string(itemNumber);
  switch (index) {
    case 0:
      return std::string(kFirstLine);
    case kItemCommandIndex:
      return std::string(command);
    case 2:
      return std::string(kTestLine);
    case 3:
      return std::string(kGoodCall) + n;
    case 4:
      return std::string(kBadLabel);
    case 5:
      return std::string(kBadCall) + n;
    default:
      return {};
  }
}

std::string HandOffFileText(std::string_view command, int itemNumber) {
  std::string text;
  for (std::size_t i = 0; i < kHandOffLineCount; ++i) {
    text += HandOffLine(command, itemNumber, i);
    text += kLineEnd;
  }
  return text;
}

bool HoldsLineBreak(std::string_view command) {
  return command.find('\n') != std::string_view::npos;
}

std::optional<HandOffParts> RecogniseHandOffFile(std::string_view bytes) {
  if (!TakePrefix(bytes, kFirstLine) || !TakePrefix(bytes, kLineEnd)) return std::nullopt;
  // The fixed lines after the command are the file's last ones: whatever comes before them,
  // line breaks included, is the command.
  const std::string tail = std::string(kLineEnd) + std::string(kTestLine) + std::string(kLineEnd) +
                           std::string(kGoodCall);
  const std::size_t at = bytes.rfind(tail);
  if (at == std::string_view::npos) return std::nullopt;
  HandOffParts parts;
  parts.command = std::string(bytes.substr(0, at));
  bytes.remove_prefix(at + tail.size());

  const std::optional<int> first = TakeItemNumber(bytes);
  if (!first || !TakePrefix(bytes, kLineEnd) || !TakePrefix(bytes, kBadLabel) ||
      !TakePrefix(bytes, kLineEnd) || !TakePrefix(bytes, kBadCall)) {
    return std::nullopt;
  }
  const std::optional<int> second = TakeItemNumber(bytes);
  if (!second || *second != *first || bytes != kLineEnd) return std::nullopt;
  parts.item = *first;
  return parts;
}

}  // namespace lumvex
