// The run history: an item's event, the escaping of what a line may not hold, and the append
// that keeps the file bounded, the same on every system.
#include "store/history_file.h"

#include <string>
#include <string_view>

#include "store/run_folder.h"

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

void AppendHistoryLine(FileSteps& steps, const std::string& folder, std::string_view line,
                       bool mayRotate) {
  const std::string path = folder + "/" + kHistoryFile;
  FileFacts before;
  if (steps.Look(path, before) != 0) return;
  const bool exists = before.kind != FileKind::kMissing;
  // Whatever stands there and is no regular file is not even opened: opening a device or a
  // FIFO can have effects of its own, and a link is not followed. A file with a second name
  // may be anybody's file under another name, and is not written through either.
  if (exists && (before.kind != FileKind::kRegular || before.links != 1)) return;
  if (mayRotate) {
    if (exists && before.size >= static_cast<std::uint64_t>(kHistoryRotateBytes)) {
      steps.RenameOver(path, folder + "/" + kOldHistoryFile);
    }
  } else if (!exists) {
    // Only a run folder gets a history started in it.
    FileFacts dataFile;
    if (steps.Look(folder + "/" + kDataFile1, dataFile) != 0 ||
        dataFile.kind == FileKind::kMissing) {
      return;
    }
  }
  std::string text = EscapedHistoryText(line);
  text.push_back('\n');
  steps.AppendNoWait(path, text);
}

}  // namespace lumvex
