// The one-shot hand-off file that Lumvex writes to run an item: recognised by its fixed
// six-line shape, so that its command line can run as the shell command the user typed.
#include "lxcmd/hand_off_file.h"

namespace lxcmd {
namespace {

constexpr std::string_view kFirstLine = "@echo off\r\n";
constexpr std::string_view kTestLine = "\r\nif errorlevel=1 goto bad\r\nlx.bat +++";
constexpr std::string_view kBadLabel = "\r\n:bad\r\nlx.bat e+++";
constexpr std::string_view kLastEnd = "\r\n";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The item number as Lumvex writes it: 1 to 10, no sign, no leading zero. Takes the digits off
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

std::optional<HandOffFile> RecogniseHandOffFile(std::string_view bytes) {
  if (!StartsWith(bytes, kFirstLine)) return std::nullopt;
  bytes.remove_prefix(kFirstLine.size());
  // The command is everything up to the first line end after it: it can hold no line feed.
  std::size_t test = bytes.find(kTestLine);
  if (test == std::string_view::npos) return std::nullopt;
  HandOffFile file;
  file.command = std::string(bytes.substr(0, test));
  if (file.command.find('\n') != std::string::npos) return std::nullopt;
  bytes.remove_prefix(test + kTestLine.size());

  std::optional<int> first = TakeItemNumber(bytes);
  if (!first || !StartsWith(bytes, kBadLabel)) return std::nullopt;
  bytes.remove_prefix(kBadLabel.size());
  std::optional<int> second = TakeItemNumber(bytes);
  if (!second || *second != *first || bytes != kLastEnd) return std::nullopt;
  file.item = *first;
  return file;
}

std::string HandOffLine(const HandOffFile& file, std::size_t index) {
  const std::string n = std::to_string(file.item);
  switch (index) {
    case 0:
      return "@echo off";
    case kItemCommandIndex:
      return file.command;
    case 2:
      return "if errorlevel=1 goto bad";
    case 3:
      return "lx.bat +++" + n;
    case 4:
      return ":bad";
    case 5:
      return "lx.bat e+++" + n;
    default:
      return {};
  }
}

}  // namespace lxcmd
