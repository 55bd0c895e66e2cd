// The run folder: the one place where both programs find the run's files, its lock and its
// history, the same on every system. It is built from the system's file steps and run lock
// (platform/file_steps.h, platform/run_lock.h), and from memory ones in the tests.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_steps.h"
#include "platform/owner_check.h"
#include "platform/run_lock.h"
#include "store/pair_save.h"

namespace lumvex {

inline constexpr const char* kDataFile1 = "lumvex.d1";
inline constexpr const char* kDataFile2 = "lumvex.d2";
// The run lock is taken on this file, made once and left in place.
inline constexpr const char* kRunLockFile = ".lumvex.lock";

// A file step that failed: the file, what was asked of it ("read" or "replace"), the system's
// errno (0 where the system gave none), and for a step of a save of several files the plain
// words for the step that failed and what became of the files.
struct FileFailure {
  std::string name;
  std::string step;
  int error = 0;
  std::string reason;
};

class RunFolder {
 public:
  // `folder` ("." for the folder the program starts in), through `steps` and `lock`, neither of
  // which it owns.
  RunFolder(FileSteps& steps, RunLockSteps& lock, std::string folder)
      : steps_(steps), lockSteps_(lock), folder_(std::move(folder)), save_(steps, folder_) {}
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Reads a regular file of the folder, by plain name, whole, within kMaxFolderFileBytes.
  FileError ReadFile(const std::string& name, std::string& bytes);
  // Replaces the file whole: the old content or the new, never a mix. A symbolic link in its
  // place is replaced by the file.
  FileError ReplaceFile(const std::string& name, std::string_view bytes);
  // Replaces the files as one: after a failed step the old set, and after a kill at any step
  // the old set or the new once the run lock's next holder has called
  // RemoveLeftoverTemporaries (or, where neither can be put in place, a cut-off save that the
  // start refuses to run from). A symbolic link in a file's place stays, and the file it points
  // to is replaced. A failure sets `failedFile` to the index of the file whose step failed
  // (the first one for the steps of the whole set).
  FileError ReplaceFiles(const std::vector<FileReplacement>& files, size_t& failedFile);
  // Whether a save of several of `names` was cut off and waits for the run lock's next holder.
  CutOffSave FindCutOffSave(const std::vector<std::string>& names) {
    return save_.FindCutOffSave(names);
  }
  // The first thing that keeps the run folder from being trusted: the folder itself, or one of
  // `names` in it that is there (a link at what it leads to). Nothing when all can be.
  std::optional<Distrust> CheckTrust(const std::vector<std::string>& names) {
    return steps_.CheckRunFolder(folder_, names);
  }
  // 0 when a save can make its new files in the folder; otherwise the errno that says why it
  // cannot (a folder or a file system that this user cannot write).
  int SaveBlockedError() { return steps_.FolderWriteError(folder_); }

  // The run lock, held until the process ends.
  RunLockState TakeRunLock();
  bool HoldsRunLock() const { return lock_.state == RunLockState::kHeld; }
  // Completes or undoes a save of several files that was cut off, then removes what saves of
  // `names` that were killed before their rename left behind. Only the run lock's holder does
  // anything here: no other save can be under way then. Returns the plain lines that say what it
  // could not do or did besides finishing the save (empty for none).
  std::string RemoveLeftoverTemporaries(const std::vector<std::string>& names);
  // Appends one line (without its line end) to the run history. A history that cannot be
  // written is left alone: nothing is reported and nothing else changes.
  void AppendToHistory(std::string_view line);

  // The folder as a person would look for it, so that a message can say which folder a
  // missing file is missing from.
  std::string FolderName() const { return steps_.AbsoluteName(folder_); }

  // The last ReadFile or ReplaceFile(s), when it failed (an empty name when it did not), so
  // that a fatal report can say why in the system's words.
  const FileFailure& LastFileFailure() const { return lastFileFailure_; }

 private:
  void NoteFileStep(const std::string& name, const char* step, FileError result, int error,
                    std::string reason = {});

  FileSteps& steps_;
  RunLockSteps& lockSteps_;
  std::string folder_;
  PairSave save_;
  TakenRunLock lock_;
  FileFailure lastFileFailure_;
};

}  // namespace lumvex
