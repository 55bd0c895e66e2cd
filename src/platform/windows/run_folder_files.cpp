// The run folder's whole-file read and single-file replace on Windows, and the clean-up of what
// killed saves left, for the platform's file steps.
#include <cerrno>

#include "platform/files.h"
#include "platform/windows/file_steps.h"
#include "platform/windows/two_file_save.h"

namespace lumvex {
namespace {

std::string BaseOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

FileError Noted(DWORD error) {
  errno = windows::ErrnoOf(error);
  return windows::FileErrorOf(error);
}

}  // namespace

FileError ReadWholeFile(const std::string& path, std::string& bytes) {
  return Noted(windows::ReadBounded(path, bytes));
}

FileError ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string temp = windows::TemporaryFor(FolderOf(path), BaseOf(path));
  DWORD error = windows::WriteFlushed(temp, bytes);
  if (error == ERROR_SUCCESS) {
    error = windows::MoveReplacing(temp, path);
    if (error != ERROR_SUCCESS) windows::RemoveFile(temp);
  }
  return Noted(error);
}

CutOffSave FindCutOffSave(const std::string& folder, const std::vector<std::string>&) {
  return windows::FindRecordedSave(folder);
}

std::string CompleteCutOffSave(const std::string& folder, const std::vector<std::string>& names) {
  return windows::CompleteCutOffSave(folder, names);
}

void RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names) {
  // A save still waiting to be completed keeps its temporaries.
  if (windows::FindRecordedSave(folder) == CutOffSave::kToFinish) return;
  for (const std::string& name : names) {
    const std::string temp = windows::TemporaryFor(folder, name);
    if (windows::Exists(temp)) windows::RemoveFile(temp);
  }
}

}  // namespace lumvex
