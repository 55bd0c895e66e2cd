// The POSIX platform's run folder: the data files read and replaced whole, the run lock, the
// clean-up that only the lock's holder may do, and the run history.
#include <cstdlib>

#include "platform/folder_lock.h"
#include "platform/history_file.h"
#include "platform/owner_check.h"
#include "platform/posix/posix_platform.h"

namespace lumvex {

// Reads, replacements and the search for cut-off saves all go through files_, while the trust
// check, the lock and the history work from folder_. TakeRunLock sets runLockHeld_, which the
// clean-up and the history append read later, so the lock has to be taken before them.
FileError PosixPlatform::ReadFile(const std::string& name, std::string& bytes) {
  return ReadFileIn(files_, name, bytes);
}

FileError PosixPlatform::ReplaceFile(const std::string& name, std::string_view bytes) {
  return ReplaceFileIn(files_, name, bytes);
}

FileError PosixPlatform::ReplaceFiles(const std::vector<FileReplacement>& files,
                                      size_t& failedFile) {
  return ReplaceFilesIn(files_, files, failedFile);
}

CutOffSave PosixPlatform::FindCutOffSave(const std::vector<std::string>& names) {
  return files_.FindCutOffSave(names);
}

std::optional<Distrust> PosixPlatform::CheckRunFolderTrust(const std::vector<std::string>& names) {
  return CheckRunFolder(folder_, names);
}

RunLockState PosixPlatform::TakeRunLock() {
  const RunLockState state =
      TakeFolderLock(folder_.c_str(), std::getenv(kRunLockFdVariable), runLockFd_);
  // Any state but kHeld clears the flag, even one set by an earlier call.
  runLockHeld_ = state == RunLockState::kHeld;
  return state;
}

std::string PosixPlatform::RemoveLeftoverTemporaries(const std::vector<std::string>& names) {
  // Without the lock nothing is removed, and the caller gets an empty string.
  if (!runLockHeld_) return "";
  return files_.Tidy(names);
}

void PosixPlatform::AppendToHistory(std::string_view line) {
  // The line is handed on without the lock too, with the flag telling which case it is.
  AppendHistoryLine(folder_, line, runLockHeld_);
}

std::string PosixPlatform::FolderName() const {
  // Given a null buffer, realpath allocates the result, which must be freed once copied.
  char* resolved = ::realpath(folder_.c_str(), nullptr);
  if (resolved == nullptr) return folder_;
  std::string name = resolved;
  std::free(resolved);
  return name;
}

}  // namespace lumvex
