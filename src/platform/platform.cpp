// The file methods every platform on a real run folder shares: each one passed on to the
// folder's files and noted for the plain reason a fatal report gives.
#include "platform/platform.h"

#include "platform/folder_files.h"

namespace lumvex {

FileError Platform::ReadFileIn(FolderFiles& files, const std::string& name, std::string& bytes) {
  int error = 0;
  const FileError result = files.Read(name, bytes, error);
  NoteFileStep(name, "read", result, error);
  return result;
}

FileError Platform::ReplaceFileIn(FolderFiles& files, const std::string& name,
                                  std::string_view bytes) {
  int error = 0;
  const FileError result = files.Replace(name, bytes, error);
  NoteFileStep(name, "replace", result, error);
  return result;
}

FileError Platform::ReplaceFilesIn(FolderFiles& files,
                                   const std::vector<FileReplacement>& replacements,
                                   size_t& failedFile) {
  int error = 0;
  std::string reason;
  const FileError result = files.ReplaceTogether(replacements, failedFile, error, reason);
  NoteFileStep(failedFile < replacements.size() ? replacements[failedFile].name : "", "replace",
               result, error, std::move(reason));
  return result;
}

}  // namespace lumvex
