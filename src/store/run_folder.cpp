// The run folder's files, lock and history over the system's steps, each file step noted for
// the plain reason a fatal report gives.
#include "store/run_folder.h"

#include <utility>

#include "store/hand_off_file.h"
#include "store/history_file.h"

namespace lumvex {

FileError RunFolder::ReadFile(const std::string& name, std::string& bytes) {
  int error = 0;
  const FileError result = save_.Read(name, bytes, error);
  NoteFileStep(name, "read", result, error);
  return result;
}

FileError RunFolder::ReplaceFile(const std::string& name, std::string_view bytes) {
  int error = 0;
  const FileError result = save_.Replace(name, bytes, error);
  NoteFileStep(name, "replace", result, error);
  return result;
}

FileError RunFolder::ReplaceFiles(const std::vector<FileReplacement>& files, size_t& failedFile) {
  int error = 0;
  std::string reason;
  const FileError result = save_.ReplaceTogether(files, failedFile, error, reason);
  NoteFileStep(failedFile < files.size() ? files[failedFile].name : "", "replace", result, error,
               std::move(reason));
  return result;
}

RunLockState RunFolder::TakeRunLock() {
  lock_ = lockSteps_.Take(folder_ + "/" + kRunLockFile, folder_ + "/" + kHandOffFile);
  return lock_.state;
}

std::string RunFolder::RemoveLeftoverTemporaries(const std::vector<std::string>& names) {
  if (!HoldsRunLock()) return "";
  return save_.Tidy(names);
}

void RunFolder::AppendToHistory(std::string_view line) {
  AppendHistoryLine(steps_, folder_, line, HoldsRunLock());
}

void RunFolder::NoteFileStep(const std::string& name, const char* step, FileError result, int error,
                             std::string reason) {
  lastFileFailure_ =
      result == FileError::kOk ? FileFailure{} : FileFailure{name, step, error, std::move(reason)};
}

}  // namespace lumvex
