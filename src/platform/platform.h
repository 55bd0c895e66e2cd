// Everything the program asks of its machine: the text screen, the keyboard, the clock, waits,
// the speaker, plain output and the files of the current directory. The POSIX terminal and the
// test double both implement this.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder_lock.h"
#include "platform/key.h"
#include "platform/owner_check.h"
#include "platform/text_screen.h"

namespace lumvex {

// One reading of the local clock: the date and the time of day belong to the same instant.
struct ClockReading {
  int year = 1992;
  int month = 1;
  int day = 1;
  double secondsOfDay = 0;  // with its fraction
};

// What a file step can fail with, each as the error number the fatal report shows; kOk for
// success.
enum class FileError : int {
  kOk = 0,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
  // No file step returns these two: the store raises them, numbered alike for the report.
  kInputPastEnd = 62,   // a data file ends before the loader has all its fields
  kSlotOutOfRange = 9,  // an item number that names no slot
};

// The most any file of the run folder may hold: far above what the program writes or a hand
// edit needs. A larger one is damaged, and is refused without being read.
inline constexpr size_t kMaxFolderFileBytes = 64 * 1024;

// A file step that failed: the file, what was asked of it ("read" or "replace"), the system's
// errno (0 where the system gave none), and for a step of a save of several files the plain
// words for the step that failed and what became of the files.
struct FileFailure {
  std::string name;
  std::string step;
  int error = 0;
  std::string reason;
};

// A save of several files found cut off: none; only a note that asks nothing (cut off while it
// was written, or not one of ours), which the run lock's next holder clears; one that the
// lock's next holder finishes or undoes; or one that cannot be either from what it left.
enum class CutOffSave { kNone, kLeftOver, kToFinish, kUnfinishable };

// One file of a save and the bytes it is to hold.
struct FileReplacement {
  std::string name;
  std::string_view bytes;
};

// Thrown out of a keyboard poll or a wait once SIGTERM, SIGHUP or SIGINT has arrived, or the
// terminal has gone (then as SIGHUP), so the process unwinds, restores the terminal and ends.
struct StopRequest {
  int signal = 0;
};

class FolderFiles;

class Platform {
 public:
  virtual ~Platform() = default;

  TextScreen screen;

  // Shows the screen model on the display (only what changed).
  virtual void Present() = 0;

  // Keyboard.
  virtual bool KeyWaiting() = 0;
  virtual Key ReadKey() = 0;  // kNoKey when no key is waiting
  // False when no key can ever arrive (no terminal): waits for a key must not hang.
  virtual bool KeyboardAvailable() = 0;
  // False where the screen goes out as plain lines without colours, so a highlight cannot be
  // seen.
  virtual bool ShowsColours() { return true; }
  // False while the terminal is too small to show the screen, so that only a notice of the
  // size it needs stands there; true wherever the screen can be seen or there is none.
  virtual bool ScreenFits() { return true; }
  // Gives up the processor for at most `maxSeconds`, returning early when a key may be waiting
  // or the terminal changed size.
  virtual void Idle(double maxSeconds) = 0;
  // Gives up the processor until a key may be waiting, for a screen that has nothing to do
  // until then; returns at once when no key can ever come.
  virtual void IdleUntilKey() = 0;

  virtual ClockReading ReadClock() = 0;
  // Seconds on a clock that never jumps, for bounding waits that watch the time of day.
  virtual double MonotonicSeconds() = 0;
  // A fixed wait; a key does not shorten it.
  virtual void Wait(double seconds) = 0;
  // The short beep; takes about kBeepSeconds so that beeps in a row sound apart.
  static constexpr double kBeepSeconds = 0.44;
  virtual void Beep() = 0;

  // Throws StopRequest when a stop signal has arrived since the last poll or wait; for the
  // points between steps that neither poll nor wait.
  virtual void CheckStop() {}

  // Files of the working folder, by plain name.
  virtual FileError ReadFile(const std::string& name, std::string& bytes) = 0;
  // Replaces the file whole: the old content or the new, never a mix. A symbolic link in its
  // place is replaced by the file.
  virtual FileError ReplaceFile(const std::string& name, std::string_view bytes) = 0;
  // Replaces the files as one: after a failed step the old set, and after a kill at any step
  // the old set or the new once the run lock's next holder has called
  // RemoveLeftoverTemporaries (or, where neither can be put in place, a cut-off save that the
  // start refuses to run from). A symbolic link in a file's place stays, and the file it points
  // to is replaced. A failure sets `failedFile` to the index of the file whose step failed
  // (the first one for the steps of the whole set).
  virtual FileError ReplaceFiles(const std::vector<FileReplacement>& files, size_t& failedFile) = 0;
  // Whether a save of several of `names` was cut off and waits for the run lock's next holder.
  virtual CutOffSave FindCutOffSave(const std::vector<std::string>& names) = 0;
  // The first thing that keeps the run folder from being trusted: the folder itself, or one of
  // `names` in it that is there (a link at what it leads to). Nothing when all can be.
  virtual std::optional<Distrust> CheckRunFolderTrust(const std::vector<std::string>& names) = 0;
  // 0 when a save can make its new files in the run folder; otherwise the errno that says why
  // it cannot (a folder or a file system that this user cannot write).
  virtual int SaveBlockedError() { return 0; }

  // Plain text on standard output, with no screen set-up (the help text).
  virtual void WriteText(std::string_view text) = 0;
  // The fatal report, where the user can still read it once the full screen is gone.
  virtual void ReportFatal(std::string_view text) = 0;

  // The run lock of the working folder, held until the process ends.
  virtual RunLockState TakeRunLock() = 0;
  // Completes or undoes a save of several files that was cut off, then removes what saves of
  // `names` that were killed before their rename left behind. Only a process that holds the run
  // lock may call it: no other save can be under way then. Returns the plain lines that say
  // what it could not do or did besides finishing the save (empty for none).
  virtual std::string RemoveLeftoverTemporaries(const std::vector<std::string>& names) = 0;
  // True when somebody can see the screen or press a key; false with no terminal at all.
  virtual bool Attended() = 0;
  // Appends one line (without its line end) to the run history, "lumvex.log". A history that
  // cannot be written is left alone: nothing is reported and nothing else changes.
  virtual void AppendToHistory(std::string_view line) = 0;
  // The run folder as a person would look for it: its absolute path where it can be found, so
  // that a message can say which folder a missing file is missing from.
  virtual std::string FolderName() const = 0;

  // The last ReadFile or ReplaceFile(s), when it failed (an empty name when it did not), so
  // that a fatal report can say why in the system's words.
  const FileFailure& LastFileFailure() const { return lastFileFailure_; }

 protected:
  // The file methods on a run folder on disk, passed on to its files, for every platform and
  // its test double alike; each notes how it ended, with the system's error.
  FileError ReadFileIn(FolderFiles& files, const std::string& name, std::string& bytes);
  FileError ReplaceFileIn(FolderFiles& files, const std::string& name, std::string_view bytes);
  FileError ReplaceFilesIn(FolderFiles& files, const std::vector<FileReplacement>& replacements,
                           size_t& failedFile);

 private:
  void NoteFileStep(const std::string& name, const char* step, FileError result, int error,
                    std::string reason = {}) {
    lastFileFailure_ = result == FileError::kOk ? FileFailure{}
                                                : FileFailure{name, step, error, std::move(reason)};
  }

  FileFailure lastFileFailure_;
};

// A fixed wait that exists only for a person to read the screen: skipped when nobody can.
inline void WaitForReader(Platform& platform, double seconds) {
  if (platform.Attended()) platform.Wait(seconds);
}

}  // namespace lumvex
