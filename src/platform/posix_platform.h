// The platform on a POSIX terminal: raw keyboard input, the screen drawn with control sequences,
// waits on pselect, the bell, the real clocks. Without a terminal: nothing drawn, no keys read.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/frame_presenter.h"
#include "platform/key_decoder.h"
#include "platform/platform.h"

namespace lumvex {

// Whether the locale variables (in their order of precedence) name a UTF-8 character set.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// Takes the terminal over lazily, at the first frame, key poll or wait, so plain text output
// such as the help text needs no set-up; gives it back in the destructor, in ReportFatal and at
// exit(). SIGINT, SIGTERM and SIGHUP make the next poll or wait throw StopRequest.
class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  void Present() override;
  bool KeyWaiting() override;
  std::string ReadKey() override;
  bool KeyboardAvailable() override;
  void Idle(double maxSeconds) override;
  ClockReading ReadClock() override;
  double MonotonicSeconds() override;
  void Wait(double seconds) override;
  void Beep() override;
  int ReadFile(const std::string& name, std::string& bytes) override;
  void CheckStop() override;
  int ReplaceFile(const std::string& name, std::string_view bytes) override;
  void WriteText(std::string_view text) override;
  void ReportFatal(std::string_view text) override;

 private:
  void SetUp();
  void Restore();
  void ThrowIfStopped() const;
  // Moves whatever the keyboard has sent into the key queue; returns the number of bytes read.
  size_t ReadInput();
  // Sleeps until `deadline` (monotonic seconds); with `watchInput`, returns true as soon as
  // the keyboard has something to read.
  bool PauseUntil(double deadline, bool watchInput);
  void SendToTerminal(std::string_view bytes);

  bool setUp_ = false;
  bool terminal_ = false;  // the screen is drawn
  bool keyboard_ = false;  // keys can arrive
  bool handlers_ = false;  // our signal handlers are installed
  PresenterState presenter_;
  KeyDecoder decoder_;
  std::deque<std::string> keys_;
  double lastInput_ = 0;  // when the last keyboard byte arrived
  std::string frame_;

  // --- the run lock, the history, and whether anybody is there ---
 public:
  RunLockState TakeRunLock() override;
  void RemoveLeftoverTemporaries(const std::string& name) override;
  bool Attended() override;
  void AppendToHistory(std::string_view line) override;

 private:
  int runLockFd_ = -1;  // open until the process ends: closing it would drop the lock
  bool runLockHeld_ = false;
};

}  // namespace lumvex
