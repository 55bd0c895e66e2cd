// The platform on a Windows console: the screen in a console screen buffer of its own, drawn in
// one WriteConsoleOutputW, keys from the console's input records, waits on the input handle and
// a stop event, the local clock, Beep. Ctrl+C and the console's close make the next poll or wait
// throw StopRequest. Without a console (input or output redirected): nothing drawn, no keys
// read.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/console_frame.h"
#include "platform/windows/win32.h"

namespace lumvex {

// The stop request of Ctrl+C (and Ctrl+Break) and of a console that closes.
inline constexpr int kConsoleInterrupt = 2;
inline constexpr int kConsoleClosed = 15;
// What a program that Ctrl+C ended exits with on Windows, as cmd.exe shows it.
inline constexpr int kInterruptedExitStatus = static_cast<int>(0xC000013Au);

class WindowsPlatform : public Platform {
 public:
  WindowsPlatform();
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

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
  bool ScreenFits() override;
  void WriteText(std::string_view text) override;
  void ReportFatal(std::string_view text) override;
  bool Attended() override;

  // A stop as Ctrl+C makes one, for tests of the way out.
  static void RequestStop(int stop);

 private:
  void SetUp();
  void Restore();
  void ThrowIfStopped() const;
  // Moves the console's pending key events into the key queue.
  void ReadInput();
  // Sleeps until `deadline` (monotonic seconds; infinity for none) or a stop; with
  // `watchInput`, returns true as soon as the console has input records.
  bool PauseUntil(double deadline, bool watchInput);
  void IdleUntil(double deadline);
  // The visible window's size: from our buffer once it is shown, else from the console's.
  void ReadWindowSize(int& rows, int& cols) const;
  // Makes the screen buffer and shows it, once, at the first frame.
  bool EnterScreen();

  bool setUp_ = false;
  bool console_ = false;   // the screen is drawn
  bool keyboard_ = false;  // keys can arrive
  HANDLE in_ = INVALID_HANDLE_VALUE;
  HANDLE out_ = INVALID_HANDLE_VALUE;     // the console's buffer as the user had it
  HANDLE screen_ = INVALID_HANDLE_VALUE;  // ours, active while the full screen is shown
  DWORD originalInputMode_ = 0;
  std::deque<Key> keys_;
  ConsoleFrame frame_{};
  bool shownValid_ = false;  // the buffer shows frame_
  bool showingNotice_ = false;
  int shownRows_ = 0;  // the window's size at the last frame
  int shownCols_ = 0;
  double counterStep_ = 0;  // seconds per tick of the performance counter
};

}  // namespace lumvex
