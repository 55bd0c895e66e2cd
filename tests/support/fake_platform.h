// The test double of the platform: a virtual clock that moves on waits and a little at every
// read, keys scheduled at virtual times, recorded beeps, the screen model, files in a temp folder.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_lookup.h"
#include "platform/folder_files.h"
#include "platform/platform.h"

namespace lumvex::testing {

class FakePlatform : public Platform {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // --- set-up and inspection for tests ---
  // Sets the wall clock to a local date and second of the day (with fraction).
  void SetClock(int year, int month, int day, double secondsOfDay);
  // Moves the wall clock only, as a clock change or a daylight-saving step does.
  void JumpWallClock(double seconds) { wall_ += seconds; }
  // Elapsed virtual time since construction (the monotonic clock).
  double Elapsed() const { return mono_; }
  ClockReading Peek() const;  // the wall clock now, without moving it

  // A key that arrives once `Elapsed()` reaches `at`.
  void AddKey(Key key, double at = 0);
  void AddKeys(const std::vector<Key>& keys, double at = 0);
  size_t PendingKeys() const { return keys_.size(); }
  void SetKeyboardAvailable(bool available) { keyboard_ = available; }
  // False plays a terminal that shows plain lines only (TERM unset or "dumb").
  bool showsColours = true;
  // Plays a terminal smaller than the screen until `Elapsed()` reaches this (only the size
  // notice shows), grown to the screen's size then; infinity for one that never grows.
  double smallUntil = 0;

  const std::string& folder() const { return folder_; }
  // `text` with every "<folder>" in it put as this double's folder, for the lines that name it.
  std::string NamingFolder(std::string text) const {
    for (size_t at = text.find("<folder>"); at != std::string::npos; at = text.find("<folder>")) {
      text.replace(at, 8, folder_);
    }
    return text;
  }
  void PutFile(const std::string& name, const std::string& bytes);
  std::string FileBytes(const std::string& name) const;
  bool HasFile(const std::string& name) const;

  std::vector<double> beeps;            // Elapsed() at each beep
  std::vector<double> waits;            // length of each fixed wait
  std::vector<TextScreen> waitScreens;  // the screen as each fixed wait began
  std::string output;                   // WriteText
  std::string fatalReport;              // ReportFatal
  // Frames shown, counted where the terminal shows one: Present and every key poll, idle, wait
  // and beep.
  int presents = 0;
  int keyIdles = 0;          // calls of IdleUntilKey
  double clockStep = 0.001;  // added at every clock read
  double maxElapsed = 1e6;   // a run past this is a stuck loop: the double throws

  // What TakeRunLock finds: kHeldElsewhere plays another run going on in the folder. Unset,
  // TakeRunLock takes the real lock on the folder, held until the double goes.
  std::optional<RunLockState> runLock;
  int runLockTakes = 0;  // calls of TakeRunLock
  // Lines appended to the run history, which also go to the folder's history file.
  std::vector<std::string> history;
  // False plays a start with no terminal at all: nobody to see the screen or press a key.
  void SetAttended(bool attended) { attended_ = attended; }

  // A stop signal (SIGTERM, SIGHUP or SIGINT) arriving now, as the terminal's handlers note one:
  // from then on every key poll, idle, wait, beep and CheckStop throws StopRequest.
  void RaiseStop(int signal) { stopSignal_ = signal; }
  // The same stop, arriving while the `nth` save of the file `name` is under way: that save
  // still completes.
  void StopDuringSave(const std::string& name, int signal, int nth = 1);

  // --- Platform ---
  void Present() override { ++presents; }
  bool KeyWaiting() override;
  Key ReadKey() override;
  bool KeyboardAvailable() override { return keyboard_; }
  bool ShowsColours() override { return showsColours; }
  bool ScreenFits() override { return mono_ >= smallUntil; }
  void Idle(double maxSeconds) override;
  // Moves the clock on to the next key; with none to come, past maxElapsed (a stuck screen).
  void IdleUntilKey() override;
  ClockReading ReadClock() override;
  double MonotonicSeconds() override;
  void Wait(double seconds) override;
  void Beep() override;
  void CheckStop() override;
  FileError ReadFile(const std::string& name, std::string& bytes) override;
  FileError ReplaceFile(const std::string& name, std::string_view bytes) override;
  FileError ReplaceFiles(const std::vector<FileReplacement>& files, size_t& failedFile) override;
  CutOffSave FindCutOffSave(const std::vector<std::string>& names) override;
  // The real check, on the double's folder.
  std::optional<Distrust> CheckRunFolderTrust(const std::vector<std::string>& names) override;
  int SaveBlockedError() override {
    return saveBlocked != 0 ? saveBlocked : FolderWriteError(folder_);
  }
  // An errno that the folder answers for a save, as a read-only folder would (0: ask the disk,
  // where root writes every folder).
  int saveBlocked = 0;
  void WriteText(std::string_view text) override { output.append(text); }
  void ReportFatal(std::string_view text) override { fatalReport.append(text); }
  RunLockState TakeRunLock() override;
  std::string RemoveLeftoverTemporaries(const std::vector<std::string>& names) override;
  bool Attended() override { return attended_; }
  void AppendToHistory(std::string_view line) override;
  std::string FolderName() const override { return folder_; }

 private:
  struct ScheduledKey {
    double at;
    Key key;
  };
  void Advance(double seconds);
  void ThrowIfStopped() const;
  void NoteSave(const std::string& name);

  double wall_ = 0;  // seconds since 1 January 1970, local time
  double mono_ = 0;
  bool keyboard_ = true;
  bool attended_ = true;
  bool lockHeld_ = false;
  int lockFd_ = -1;  // the folder's real lock, when TakeRunLock took it
  std::deque<ScheduledKey> keys_;
  std::string folder_;
  std::unique_ptr<FolderFiles> files_;  // the real saves, on folder_
  int stopSignal_ = 0;                  // the stop that has arrived, 0 for none
  std::string stopSave_;                // the file whose save a stop arrives in
  int stopSavesLeft_ = 0;  // saves of it until then, the one that brings the stop included
  int stopSaveSignal_ = 0;
};

}  // namespace lumvex::testing
