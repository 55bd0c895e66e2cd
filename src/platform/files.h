// File steps on POSIX paths: read a whole file, and replace a file whole through a temporary
// file in the same folder, so a crash mid-save leaves the old content or the new, never a mix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumvex {

FileError ReadWholeFile(const std::string& path, std::string& bytes);
FileError ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Removes the temporary files that saves of any of `names` in `folder` left when they were
// killed before their rename, in one pass over the folder. A save cleans up after its own
// failures; this is for the run lock's holder, the one process that knows no other save is
// under way.
void RemoveLeftoverTemporaries(const std::string& folder, const std::vector<std::string>& names);

// Maps an errno value to the error number the fatal report shows.
FileError FileErrorFromErrno(int err);

}  // namespace lumvex
