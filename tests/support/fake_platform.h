// The test double of the platform: a virtual clock that moves on waits and a little at every
// read, keys scheduled at virtual times, recorded beeps, the screen model, and a run folder whose
// files, lock and history are held in memory (support/memory_file_steps.h), or, for the tests
// of what only a real folder can hold (links, FIFOs, modes), a temporary folder on the disk.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "store/run_folder.h"
#include "support/memory_file_steps.h"

namespace lumvex::testing {

// Asks for the run folder on the disk.
struct OnDisk {};

class FakePlatform : public Platform, public StepObserver {
 public:
  // The memory folder's files (unused on the disk) and the run lock, played in memory either
  // way: the system's own lock has tests of its own. Made before the run folder over them.
  MemoryFileSteps disk;
  MemoryRunLock lock;

 private:
  // The run folder's storage, made before the reference to it below.
  std::string folder_;
  std::unique_ptr<ObservedSystemSteps> system_;  // on the disk only
  std::unique_ptr<RunFolder> runFolder_;

 public:
  FakePlatform();
  explicit FakePlatform(OnDisk);
  ~FakePlatform() override;
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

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

  // The run folder's name in memory: a path that stands for no folder on the disk.
  // Under /proc, where nothing can be made, so that a test that wrongly takes it for a folder
  // on the disk fails there instead of writing outside its own.
  static constexpr const char* kMemoryFolder = "/proc/lumvex-run-in-memory";
  const std::string& folder() const { return folder_; }
  bool OnTheDisk() const { return system_ != nullptr; }
  // `text` with every "<folder>" in it put as this double's folder, for the lines that name it.
  std::string NamingFolder(std::string text) const {
    for (size_t at = text.find("<folder>"); at != std::string::npos; at = text.find("<folder>")) {
      text.replace(at, 8, folder_);
    }
    return text;
  }
  // The run folder's files by plain name.
  void PutFile(const std::string& name, const std::string& bytes);
  std::string FileBytes(const std::string& name) const;
  bool HasFile(const std::string& name) const;
  void RemoveFile(const std::string& name);
  // A folder in a file's place, which no file step may read or replace.
  void PutFolder(const std::string& name);
  // Every name in the run folder with its bytes ("<folder>" for a folder).
  std::map<std::string, std::string> Contents() const;
  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

  // The run folder the program's state is built on, over one or the other.
  RunFolder& runFolder;
  // Lines appended to the run history, as the file got them, without their line ends.
  std::vector<std::string> history;
  // The errno a file step on `path` is to fail with (0: it goes ahead); unset, none fails.
  std::function<int(Step, const std::string& path)> fileFault;
  // Called after each file step that did what it was asked, with the path it worked on (a
  // rename's new name); a test's double acts there as another program would between steps.
  virtual void OnFileStep(Step step, const std::string& path);
  int Fault(Step step, const std::string& path) override {
    return fileFault ? fileFault(step, path) : 0;
  }
  void Done(Step step, const std::string& path, std::string_view bytes) override;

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
  int stopSignal_ = 0;     // the stop that has arrived, 0 for none
  std::string stopSave_;   // the file whose save a stop arrives in
  int stopSavesLeft_ = 0;  // saves of it until then, the one that brings the stop included
  int stopSaveSignal_ = 0;
};

}  // namespace lumvex::testing
