// Appends to the run history on Windows.
#include "platform/windows/history_append.h"

#include "platform/history_file.h"
#include "platform/windows/file_steps.h"

namespace lumvex::windows {

// Leaves anything but a regular file alone, then rotates before appending so that the new line
// opens a fresh history; a failed move is ignored and the line then goes on the end of the long
// one.
void AppendHistory(const std::string& folder, std::string_view line, bool mayRotate) {
  const std::string path = folder + "/" + kHistoryFile;
  const bool exists = Exists(path);
  if (exists && !IsRegularFile(path)) return;
  if (mayRotate) {
    if (exists && FileSize(path) >= kHistoryRotateBytes) {
      MoveReplacing(path, folder + "/" + kOldHistoryFile);
    }
  } else if (!exists && !Exists(folder + "/lumvex.d1")) {
    return;
  }
  std::string text = EscapedHistoryText(line);
  text.push_back('\n');
  AppendToRegularFile(path, text, true);
}

}  // namespace lumvex::windows
