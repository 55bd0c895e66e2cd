// The Windows platform's console session: the screen buffer of our own shown while the full
// screen is up, frames in one WriteConsoleOutputW, keys from input records, waits on the input
// handle and the stop event, the clocks, and giving the console back on every way out.
#include "platform/windows/windows_platform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/files.h"
#include "platform/windows/console_keys.h"
#include "platform/windows/file_steps.h"

namespace lumvex {
namespace {

constexpr DWORD kInputMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS | ENABLE_PROCESSED_INPUT;
// The short beep: its pitch and length; the rest of kBeepSeconds is a pause after it.
constexpr DWORD kBeepHz = 800;
constexpr DWORD kBeepMs = 250;
// A held key's repeats taken from one record at most.
constexpr WORD kMaxRepeat = 32;
// How long a closing console's handler gives the program to give the console back.
constexpr int kCloseGraceMs = 4000;

std::atomic<int> g_stop{0};
HANDLE g_stopEvent = nullptr;

// The console as the user had it; kept outside the object so exit() can still restore it.
std::atomic<bool> g_taken{false};
HANDLE g_takenIn = INVALID_HANDLE_VALUE;
HANDLE g_takenOut = INVALID_HANDLE_VALUE;
DWORD g_takenMode = 0;

HANDLE StopEvent() {
  if (g_stopEvent == nullptr) g_stopEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return g_stopEvent;
}

void GiveBackConsole() {
  if (!g_taken.exchange(false)) return;
  ::SetConsoleActiveScreenBuffer(g_takenOut);
  ::SetConsoleMode(g_takenIn, g_takenMode);
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      WindowsPlatform::RequestStop(kConsoleInterrupt);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this returns: the program gets a moment to unwind first.
      WindowsPlatform::RequestStop(kConsoleClosed);
      for (int waited = 0; g_taken && waited < kCloseGraceMs; waited += 10) ::Sleep(10);
      return TRUE;
    default:
      return FALSE;
  }
}

void WriteToHandle(DWORD which, std::string_view text) {
  HANDLE h = ::GetStdHandle(which);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

SMALL_RECT WindowOf(HANDLE buffer) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(buffer, &info)) return {0, 0, kScreenCols - 1, kScreenRows - 1};
  return info.srWindow;
}

}  // namespace

WindowsPlatform::WindowsPlatform() {
  // A platform begins with no stop pending: one process may make several in turn (tests), and
  // a stop belongs to the session it ended.
  g_stop = 0;
  ::ResetEvent(StopEvent());
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  counterStep_ = 1.0 / static_cast<double>(frequency.QuadPart);
}

WindowsPlatform::~WindowsPlatform() {
  Restore();
  if (setUp_) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
}

void WindowsPlatform::RequestStop(int stop) {
  g_stop = stop;
  ::SetEvent(StopEvent());
}

void WindowsPlatform::SetUp() {
  if (setUp_) return;
  setUp_ = true;
  StopEvent();
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  in_ = ::GetStdHandle(STD_INPUT_HANDLE);
  out_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // Both ends must be the console: with either redirected, nothing is shown and no key read.
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleMode(in_, &mode) || !::GetConsoleScreenBufferInfo(out_, &info)) return;
  if (!::SetConsoleMode(in_, kInputMode)) return;
  originalInputMode_ = mode;
  g_takenIn = in_;
  g_takenOut = out_;
  g_takenMode = mode;
  g_taken = true;
  static const bool registered = [] {
    std::atexit(GiveBackConsole);
    return true;
  }();
  (void)registered;
  console_ = true;
  keyboard_ = true;
}

bool WindowsPlatform::EnterScreen() {
  if (screen_ != INVALID_HANDLE_VALUE) return true;
  screen_ =
      ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen_ == INVALID_HANDLE_VALUE) {
    console_ = false;
    return false;
  }
  const SMALL_RECT window = WindowOf(out_);
  const SHORT cols = static_cast<SHORT>(window.Right - window.Left + 1);
  const SHORT rows = static_cast<SHORT>(window.Bottom - window.Top + 1);
  ::SetConsoleScreenBufferSize(
      screen_, {std::max<SHORT>(cols, kScreenCols), std::max<SHORT>(rows, kScreenRows)});
  const CONSOLE_CURSOR_INFO hidden{1, FALSE};
  ::SetConsoleCursorInfo(screen_, &hidden);
  ::SetConsoleActiveScreenBuffer(screen_);
  shownValid_ = false;
  return true;
}

void WindowsPlatform::Restore() {
  if (screen_ != INVALID_HANDLE_VALUE) {
    ::SetConsoleActiveScreenBuffer(out_);
    ::CloseHandle(screen_);
    screen_ = INVALID_HANDLE_VALUE;
  }
  GiveBackConsole();
  console_ = false;
  keyboard_ = false;
}

void WindowsPlatform::ReadWindowSize(int& rows, int& cols) const {
  const SMALL_RECT window = WindowOf(screen_ != INVALID_HANDLE_VALUE ? screen_ : out_);
  rows = window.Bottom - window.Top + 1;
  cols = window.Right - window.Left + 1;
}

void WindowsPlatform::Present() {
  SetUp();
  if (!console_ || !EnterScreen()) return;
  int rows = 0;
  int cols = 0;
  ReadWindowSize(rows, cols);
  if (rows != shownRows_ || cols != shownCols_) {
    shownRows_ = rows;
    shownCols_ = cols;
    shownValid_ = false;
  }
  const SMALL_RECT window = WindowOf(screen_);
  if (rows < kScreenRows || cols < kScreenCols) {
    if (shownValid_ && showingNotice_) return;
    const std::vector<CHAR_INFO> notice = BuildNoticeFrame(rows, cols);
    if (notice.empty()) return;
    SMALL_RECT area{window.Left, window.Top, static_cast<SHORT>(window.Left + cols - 1),
                    static_cast<SHORT>(window.Top + rows - 1)};
    ::WriteConsoleOutputW(screen_, notice.data(),
                          {static_cast<SHORT>(cols), static_cast<SHORT>(rows)}, {0, 0}, &area);
    shownValid_ = true;
    showingNotice_ = true;
    return;
  }
  ConsoleFrame next;
  BuildConsoleFrame(screen, next);
  if (shownValid_ && !showingNotice_ &&
      std::memcmp(next.data(), frame_.data(), sizeof(CHAR_INFO) * next.size()) == 0) {
    return;
  }
  if (!shownValid_) {
    // A window larger than the screen shows it at the top left and blank elsewhere.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(screen_, &info)) {
      const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
      DWORD done = 0;
      ::FillConsoleOutputCharacterW(screen_, L' ', cells, {0, 0}, &done);
      ::FillConsoleOutputAttribute(screen_, 7, cells, {0, 0}, &done);
    }
  }
  SMALL_RECT area{window.Left, window.Top, static_cast<SHORT>(window.Left + kScreenCols - 1),
                  static_cast<SHORT>(window.Top + kScreenRows - 1)};
  ::WriteConsoleOutputW(screen_, next.data(), {kScreenCols, kScreenRows}, {0, 0}, &area);
  frame_ = next;
  shownValid_ = true;
  showingNotice_ = false;
}

void WindowsPlatform::ThrowIfStopped() const {
  if (const int stop = g_stop.load()) throw StopRequest{stop};
}

void WindowsPlatform::CheckStop() {
  ThrowIfStopped();
}

void WindowsPlatform::ReadInput() {
  while (keyboard_) {
    DWORD waiting = 0;
    if (!::GetNumberOfConsoleInputEvents(in_, &waiting)) {
      keyboard_ = false;
      break;
    }
    if (waiting == 0) break;
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!::ReadConsoleInputW(in_, records, std::min<DWORD>(waiting, 64), &got)) {
      keyboard_ = false;
      break;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) shownValid_ = false;
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      const Key key = KeyFromConsoleEvent(event);
      if (key.IsNone()) continue;
      const WORD repeat = std::clamp<WORD>(event.wRepeatCount, 1, kMaxRepeat);
      for (WORD r = 0; r < repeat; ++r) keys_.push_back(key);
    }
    if (got < 64) break;
  }
}

bool WindowsPlatform::KeyWaiting() {
  ThrowIfStopped();
  Present();
  ReadInput();
  return !keys_.empty();
}

Key WindowsPlatform::ReadKey() {
  ThrowIfStopped();
  Present();
  ReadInput();
  if (keys_.empty()) return kNoKey;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool WindowsPlatform::KeyboardAvailable() {
  SetUp();
  return keyboard_;
}

bool WindowsPlatform::ShowsColours() {
  SetUp();
  return console_;
}

bool WindowsPlatform::PauseUntil(double deadline, bool watchInput) {
  for (;;) {
    ThrowIfStopped();
    const double left = deadline - MonotonicSeconds();
    if (left <= 0) return false;
    const DWORD ms = std::isfinite(left)
                         ? static_cast<DWORD>(std::min(std::ceil(left * 1000), 86400000.0))
                         : INFINITE;
    const HANDLE handles[2] = {StopEvent(), in_};
    const DWORD woke = ::WaitForMultipleObjects(watchInput ? 2 : 1, handles, FALSE, ms);
    if (woke == WAIT_OBJECT_0 + 1) return true;
    if (woke == WAIT_FAILED) {
      // The input cannot be watched: wait out the time without it.
      if (watchInput) {
        watchInput = false;
        continue;
      }
      if (ms == INFINITE) return false;
      ::Sleep(ms);
    }
    // The stop event (acted on above) or the end of one step of the wait.
  }
}

void WindowsPlatform::Idle(double maxSeconds) {
  IdleUntil(MonotonicSeconds() + std::max(maxSeconds, 0.0));
}

void WindowsPlatform::IdleUntilKey() {
  IdleUntil(std::numeric_limits<double>::infinity());
}

void WindowsPlatform::IdleUntil(double deadline) {
  ThrowIfStopped();
  Present();
  ReadInput();
  while (keys_.empty()) {
    if (!keyboard_) {
      // Nothing can end a wait without a deadline but a stop.
      if (std::isfinite(deadline)) PauseUntil(deadline, false);
      break;
    }
    if (!PauseUntil(deadline, true)) break;
    ReadInput();
    // A record that was no key (focus, mouse, a size change) waits on, after a repaint.
    if (keys_.empty()) Present();
  }
  ThrowIfStopped();
}

ClockReading WindowsPlatform::ReadClock() {
  // The local time as the system keeps it (and as TZ sets it under Wine).
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  ClockReading r;
  r.year = local.wYear;
  r.month = local.wMonth;
  r.day = local.wDay;
  r.secondsOfDay = std::min(local.wHour * 3600 + local.wMinute * 60 + local.wSecond, 86399) +
                   local.wMilliseconds / 1000.0;
  return r;
}

double WindowsPlatform::MonotonicSeconds() {
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * counterStep_;
}

void WindowsPlatform::Wait(double seconds) {
  ThrowIfStopped();
  Present();
  // Keys typed meanwhile stay in the console's queue for a later read.
  PauseUntil(MonotonicSeconds() + seconds, false);
  ThrowIfStopped();
}

void WindowsPlatform::Beep() {
  ThrowIfStopped();
  Present();
  const double start = MonotonicSeconds();
  // Some consoles sound the beep and return at once: the rest of its time is waited out here.
  if (console_) ::Beep(kBeepHz, kBeepMs);
  PauseUntil(start + kBeepSeconds, false);
  ThrowIfStopped();
}

bool WindowsPlatform::ScreenFits() {
  Present();
  if (!console_) return true;
  int rows = 0;
  int cols = 0;
  ReadWindowSize(rows, cols);
  return rows >= kScreenRows && cols >= kScreenCols;
}

void WindowsPlatform::WriteText(std::string_view text) {
  WriteToHandle(STD_OUTPUT_HANDLE, text);
}

void WindowsPlatform::ReportFatal(std::string_view text) {
  Restore();
  WriteToHandle(STD_ERROR_HANDLE, text);
}

bool WindowsPlatform::Attended() {
  SetUp();
  // A console that closed ends the start as a hang-up, not as a run that nobody sees.
  ThrowIfStopped();
  return console_ || keyboard_;
}

}  // namespace lumvex
