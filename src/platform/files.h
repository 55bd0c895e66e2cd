// File steps on POSIX paths: read a whole file, and replace a file whole through a temporary
// file in the same folder, so a crash mid-save leaves the old content or the new, never a mix.
#pragma once

#include <string>
#include <string_view>

namespace lumvex {

// Both return 0 or one of the FileError numbers of platform.h.
int ReadWholeFile(const std::string& path, std::string& bytes);
int ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Maps an errno value to the error number the fatal report shows.
int FileErrorFromErrno(int err);

}  // namespace lumvex
