// The platform on a POSIX terminal: raw keyboard input, the screen drawn with control sequences
// (or as plain lines on a terminal that has none), waits on pselect, the bell, the real clocks.
// Without a terminal: nothing drawn, no keys read.
#pragma once

#include <termios.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/frame_presenter.h"
#include "platform/key_decoder.h"
#include "platform/plain_presenter.h"
#include "platform/platform.h"

namespace lumvex {

// Whether the locale variables (in their order of precedence) name a UTF-8 character set.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// Whether a terminal of this TERM knows no control sequences (unset, empty or "dumb"), so the
// screen goes out as plain lines.
bool TermIsPlain(const char* term);

// The kernel lets a long timed sleep end late by a thousandth of its length (3 ms on a 3 s
// wait). A wait therefore sleeps in steps: the length of the next sleep when `left` seconds
// remain. Long sleeps stop short of the deadline by more than their slack; a short one goes to
// the deadline, with no slack beyond what the process asks for (none).
inline constexpr double kWholeSleepSeconds = 0.02;
double NextSleep(double left);

// Takes the terminal over lazily, at the first frame, key poll or wait, so plain text output
// such as the help text needs no set-up; gives it back in the destructor, in ReportFatal, at
// exit() and before a stop (SIGTSTP), and takes it again with a whole repaint after SIGCONT.
// SIGINT, SIGTERM and SIGHUP make the next poll or wait throw StopRequest, and so does a terminal
// that has gone (a hang-up). The handlers only set flags; the waits act on them.
class PosixPlatform : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  void Present() override;
  bool KeyWaiting() override;
  Key ReadKey() override;
  bool KeyboardAvailable() override;
  bool ShowsColours() override;
  void Idle(double maxSeconds) override;
  void IdleUntilKey() override;
  ClockReading ReadClock() override;
  double MonotonicSeconds() override;
  void Wait(double seconds) override;
  void Beep() override;
  void CheckStop() override;
  void WriteText(std::string_view text) override;
  void ReportFatal(std::string_view text) override;
  bool ScreenFits() override;
  bool Attended() override;

 private:
  void SetUp();
  void Restore();
  void ThrowIfStopped() const;
  // The terminal is gone (its input ended or failed, or a write met EIO): from now on every
  // poll and wait throws StopRequest{SIGHUP}, as the hang-up signal would have made them.
  void HangUp();
  // Acts on the flags the signal handlers set: a stop request throws, a job-control stop gives
  // the terminal back and stops, a continue takes it again and repaints, a resize repaints.
  void HandleSignals();
  void Suspend();
  void Resume();
  // Moves whatever the keyboard has sent into the key queue; returns the number of bytes read.
  // Marks the keyboard gone at the end of its input (a hang-up).
  size_t ReadInput();
  // Sleeps until `deadline` (monotonic seconds; infinity for no deadline); with `watchInput`,
  // returns true as soon as the keyboard has something to read.
  bool PauseUntil(double deadline, bool watchInput);
  // Idle until `deadline`, which may be infinity.
  void IdleUntil(double deadline);
  void SendToTerminal(std::string_view bytes);
  // The next frame shows the whole screen again.
  void ForgetShown();

  bool setUp_ = false;
  bool terminal_ = false;   // the screen is drawn
  bool keyboard_ = false;   // keys can arrive
  bool handlers_ = false;   // our signal handlers are installed
  bool plain_ = false;      // the screen goes out as plain lines
  bool taken_ = false;      // the terminal's modes are ours to set
  bool enterOwed_ = false;  // the switch to the full screen waits for the next frame
  // Made when a full-screen terminal is set up: a start without one never touches its pages.
  std::unique_ptr<PresenterState> presenter_;
  PlainPresenterState plainLines_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
  int emptyReads_ = 0;       // reads in a row that found the terminal readable and empty
  bool resizeSeen_ = false;  // a size change was handled during the current idle
  termios raw_{};
  std::string frame_;
};

}  // namespace lumvex
