// The bounded whole-file read on a path of any folder, for the batch files the interpreter
// runs; the run folder's own files go through FolderFiles. Each system's file steps define it.
#pragma once

#include <string>

#include "platform/platform.h"

namespace lumvex {

// Reads a regular file whole, never waiting on a FIFO in its place. One larger than
// kMaxFolderFileBytes is refused without being read (kPathFileAccessError, errno EFBIG).
FileError ReadWholeFile(const std::string& path, std::string& bytes);

// Maps an errno value to the error number the fatal report shows.
FileError FileErrorFromErrno(int err);

}  // namespace lumvex
