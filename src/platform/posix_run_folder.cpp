// The POSIX platform's run folder: the data files read and replaced whole, the run lock, the
// clean-up that only the lock's holder may do, and the run history.
#include <cerrno>
#include <cstdlib>

#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/history_file.h"
#include "platform/posix_platform.h"

namespace lumvex {

std::string PosixPlatform::PathOf(const std::string& name) const {
  return folder_ + "/" + name;
}

FileError PosixPlatform::ReadFile(const std::string& name, std::string& bytes) {
  errno = 0;
  const FileError result = ReadWholeFile(PathOf(name), bytes);
  NoteFileStep(name, "read", result, errno);
  return result;
}

FileError PosixPlatform::ReplaceFile(const std::string& name, std::string_view bytes) {
  errno = 0;
  const FileError result = ReplaceFileAtomically(PathOf(name), bytes);
  NoteFileStep(name, "replace", result, errno);
  return result;
}

FileError PosixPlatform::ReplaceFiles(const std::vector<FileReplacement>& files,
                                      size_t& failedFile) {
  errno = 0;
  const FileError result = ReplaceFilesTogether(folder_, files, failedFile);
  NoteFileStep(failedFile < files.size() ? files[failedFile].name : "", "replace", result, errno);
  return result;
}

bool PosixPlatform::CutOffSaveFound() {
  return lumvex::CutOffSaveFound(folder_);
}

RunLockState PosixPlatform::TakeRunLock() {
  const RunLockState state =
      TakeFolderLock(folder_.c_str(), std::getenv(kRunLockFdVariable), runLockFd_);
  runLockHeld_ = state == RunLockState::kHeld;
  return state;
}

void PosixPlatform::RemoveLeftoverTemporaries(const std::vector<std::string>& names) {
  if (!runLockHeld_) return;
  CompleteCutOffSave(folder_);
  lumvex::RemoveLeftoverTemporaries(folder_, names);
}

void PosixPlatform::AppendToHistory(std::string_view line) {
  AppendHistoryLine(folder_, line, runLockHeld_);
}

}  // namespace lumvex
