// The run folder's files read and saved over the system's file steps: a file replaced whole
// through a temporary beside it, and two files replaced as one, with copies of the old bytes
// and a note of the versions involved until both stand new, so that a kill at any step is
// finished or undone by the run lock's next holder. The same on every system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_steps.h"

namespace lumvex {

// A save of several files found cut off: none; only a note that asks nothing (cut off while it
// was written, or not one of ours), which the run lock's next holder clears; one that the
// lock's next holder finishes or undoes; or one that cannot be either from what it left.
enum class CutOffSave { kNone, kLeftOver, kToFinish, kUnfinishable };

// One file of a save and the bytes it is to hold.
struct FileReplacement {
  std::string name;
  std::string_view bytes;
};

// Each failure sets `error` to the system's error number (0 where the system gave none).
class PairSave final {
 public:
  // The files of `folder` ("." for the folder the program starts in), through `steps`.
  PairSave(FileSteps& steps, std::string folder) : steps_(steps), folder_(std::move(folder)) {}

  // Reads a regular file of the folder whole, within kMaxFolderFileBytes.
  FileError Read(const std::string& name, std::string& bytes, int& error);
  // Replaces the file itself: a symbolic link in its place is replaced, not followed.
  FileError Replace(const std::string& name, std::string_view bytes, int& error);
  // With more than one file, the old bytes of each stay in a copy and a note says that these
  // files are being replaced, until all stand new; after a failed step the old set stands
  // again, or, when even that cannot be done, the note stays for Tidy.
  FileError ReplaceTogether(const std::vector<FileReplacement>& files, size_t& failedFile,
                            int& error, std::string& reason);
  // Whether a save of several of `names` was cut off, by a note of this user's own.
  CutOffSave FindCutOffSave(const std::vector<std::string>& names);
  // Finishes a cut-off save when the files still hold the versions it left and its new copies
  // are this user's own and whole, or undoes it from its old copies; files changed since stay,
  // and what the save left is moved aside under visible names. A note that is not one of ours
  // is moved aside unread. Then removes the temporaries and old copies that saves of `names`
  // killed before their renames left; a save still waiting to be finished keeps them.
  std::string Tidy(const std::vector<std::string>& names);

 private:
  std::string CompleteCutOffSave(const std::vector<std::string>& names);
  void RemoveLeftoverTemporaries(const std::vector<std::string>& names);

  FileSteps& steps_;
  std::string folder_;
};

}  // namespace lumvex
