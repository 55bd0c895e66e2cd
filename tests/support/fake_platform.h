// The test double of the platform: a virtual clock that moves on waits and a little at every
// read, keys scheduled at virtual times, recorded beeps, the screen model, and a run folder whose
// files, lock and history are held in memory (support/memory_file_steps.h).
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "store/run_folder.h"
#include "support/memory_file_steps.h"

namespace lumvex::testing {

class FakePlatform : public Platform {
 public:
  FakePlatform();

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

  // The run folder's name: a path that stands for no folder on the disk.
  static constexpr const char* kFolder = "/lumvex-run";
  std::string folder() const { return kFolder; }
  // `text` with every "<folder>" in it put as this double's folder, for the lines that name it.
  std::string NamingFolder(std::string text) const {
    for (size_t at = text.find("<folder>"); at != std::string::npos; at = text.find("<folder>")) {
      text.replace(at, 8, kFolder);
    }
    return text;
  }
  // The run folder's files by plain name.
  void PutFile(const std::string& name, const std::string& bytes);
  std::string FileBytes(const std::string& name) const;
  bool HasFile(const std::string& name) const;
  void RemoveFile(const std::string& name) { disk.entries.erase(PathOf(name)); }
  static std::string PathOf(const std::string& name) { return std::string(kFolder) + "/" + name; }

  // The run folder the program's state is built on, and the steps and lock it is built from.
  MemoryFileSteps disk;
  MemoryRunLock lock;
  RunFolder runFolder{disk, lock, kFolder};
  // The lines of the run history as its file holds them, without their line ends.
  std::vector<std::string> History() const;
  // Called after each file step that did what it was asked, with the path it worked on (a
  // rename's new name); a test's double acts there as another program would between steps.
  virtual void OnFileStep(Step step, const std::string& path);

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
  void WriteText(std::string_view text) override { output.append(text); }
  void ReportFatal(std::string_view text) override { fatalReport.append(text); }
  bool Attended() override { return attended_; }

 private:
  struct ScheduledKey {
    double at;
    Key key;
  };
  void Advance(double seconds);
  void ThrowIfStopped() const;

  double wall_ = 0;  // seconds since 1 January 1970, local time
  double mono_ = 0;
  bool keyboard_ = true;
  bool attended_ = true;
  std::deque<ScheduledKey> keys_;
  int stopSignal_ = 0;                  // the stop that has arrived, 0 for none
  std::string stopSave_;                // the file whose save a stop arrives in
  int stopSavesLeft_ = 0;  // saves of it until then, the one that brings the stop included
  int stopSaveSignal_ = 0;
};

}  // namespace lumvex::testing
