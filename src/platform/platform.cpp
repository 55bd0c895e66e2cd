// The file steps every platform on a real run folder shares: each one noted for the plain
// reason a fatal report gives.
#include "platform/platform.h"

#include <cerrno>

#include "platform/files.h"

namespace lumvex {

FileError Platform::ReadFileIn(const std::string& folder, const std::string& name,
                               std::string& bytes) {
  errno = 0;
  const FileError result = ReadWholeFile(folder + "/" + name, bytes);
  NoteFileStep(name, "read", result, errno);
  return result;
}

FileError Platform::ReplaceFileIn(const std::string& folder, const std::string& name,
                                  std::string_view bytes) {
  errno = 0;
  const FileError result = ReplaceFileAtomically(folder + "/" + name, bytes);
  NoteFileStep(name, "replace", result, errno);
  return result;
}

FileError Platform::ReplaceFilesIn(const std::string& folder,
                                   const std::vector<FileReplacement>& files, size_t& failedFile) {
  errno = 0;
  std::string reason;
  const FileError result = ReplaceFilesTogether(folder, files, failedFile, reason);
  NoteFileStep(failedFile < files.size() ? files[failedFile].name : "", "replace", result, errno,
               std::move(reason));
  return result;
}

CutOffSave Platform::FindCutOffSaveIn(const std::string& folder,
                                      const std::vector<std::string>& names) {
  return lumvex::FindCutOffSave(folder, names);
}

std::string Platform::TidyFolderIn(const std::string& folder,
                                   const std::vector<std::string>& names) {
  std::string lines = CompleteCutOffSave(folder, names);
  lumvex::RemoveLeftoverTemporaries(folder, names);
  return lines;
}

}  // namespace lumvex
