// The run folder's files as the program reads and saves them, by plain name. The store builds
// them from the system's file steps (store/pair_save.h), the same on every system; a platform
// on a real folder passes its file methods on to them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lumvex {

// Each failure sets `error` to the system's error number (0 where the system gave none).
class FolderFiles {
 public:
  virtual ~FolderFiles() = default;

  // Reads a regular file of the folder whole, within kMaxFolderFileBytes.
  virtual FileError Read(const std::string& name, std::string& bytes, int& error) = 0;
  // Replaces the file itself: a symbolic link in its place is replaced, not followed.
  virtual FileError Replace(const std::string& name, std::string_view bytes, int& error) = 0;
  // Replaces the files as one (see Platform::ReplaceFiles); `reason` gets the plain words for
  // the step that failed and what became of the set.
  virtual FileError ReplaceTogether(const std::vector<FileReplacement>& files, size_t& failedFile,
                                    int& error, std::string& reason) = 0;
  // Whether a save of several of `names` was cut off, by a note of this user's own.
  virtual CutOffSave FindCutOffSave(const std::vector<std::string>& names) = 0;
  // Finishes or undoes a cut-off save of several of `names`, then removes what saves of them
  // that were killed before their renames left. Only for the run lock's holder. Returns the
  // plain lines to show (empty when there is nothing to say).
  virtual std::string Tidy(const std::vector<std::string>& names) = 0;
};

}  // namespace lumvex
