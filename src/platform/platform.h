// What the program asks of the machine it runs on, besides the run folder's files: the text
// screen, the keyboard, the clock, waits, the speaker and plain output. Each system's terminal
// (platform/posix, platform/windows) and the test double implement this; the run folder
// (store/run_folder.h) is built from the file steps beside it.
#pragma once

#include <string_view>

#include "platform/key.h"
#include "platform/text_screen.h"

namespace lumvex {

// One reading of the local clock: the date and the time of day belong to the same instant.
struct ClockReading {
  int year = 1992;
  int month = 1;
  int day = 1;
  double secondsOfDay = 0;  // with its fraction
};

// Thrown out of a keyboard poll or a wait once SIGTERM, SIGHUP or SIGINT has arrived, or the
// terminal has gone (then as SIGHUP), so the process unwinds, restores the terminal and ends.
struct StopRequest {
  int signal = 0;
};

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

  // Plain text on standard output, with no screen set-up (the help text).
  virtual void WriteText(std::string_view text) = 0;
  // The fatal report, where the user can still read it once the full screen is gone.
  virtual void ReportFatal(std::string_view text) = 0;

  // True when somebody can see the screen or press a key; false with no terminal at all.
  virtual bool Attended() = 0;
};

// A fixed wait that exists only for a person to read the screen: skipped when nobody can.
inline void WaitForReader(Platform& platform, double seconds) {
  if (platform.Attended()) platform.Wait(seconds);
}

}  // namespace lumvex
