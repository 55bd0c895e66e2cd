// The file steps every platform on a real run folder shares: each one noted for the plain
// reason a fatal report gives.
#include "platform/platform.h"

#include <fcntl.h>
#include <unistd.h>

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
  const FileError result = ReplaceFilesTogether(folder, files, failedFile);
  NoteFileStep(failedFile < files.size() ? files[failedFile].name : "", "replace", result, errno);
  return result;
}

int Platform::SaveBlockedErrorIn(const std::string& folder) {
  // Asked as the save would be done, with this process's effective ids: root may write a
  // folder of mode 0555, nobody a read-only file system.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace lumvex
