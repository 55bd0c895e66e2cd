// The POSIX terminal platform: termios raw mode, the alternate screen, frames sent in one write,
// keys decoded from the terminal's sequences, waits on pselect, and restoring on every way out.
#include "platform/posix_platform.h"

#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/run_lock.h"

namespace lumvex {
namespace {

constexpr double kBeepSeconds = 0.44;

// Set by the signal handlers only; everything else happens at the next poll or wait.
volatile sig_atomic_t g_stopSignal = 0;
volatile sig_atomic_t g_resized = 0;

// The terminal as the user had it; kept outside the object so exit() can still restore it.
termios g_originalTermios{};
volatile sig_atomic_t g_terminalTaken = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_oldStop[3];
struct sigaction g_oldWinch;
bool g_winchInstalled = false;

void OnStopSignal(int signo) {
  g_stopSignal = signo;
}
void OnResize(int) {
  g_resized = 1;
}

// Plain write(2) in a loop, so it may run at exit as well.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      fd_set out;
      FD_ZERO(&out);
      FD_SET(fd, &out);
      timeval tv{0, 100000};
      ::select(fd + 1, nullptr, &out, nullptr, &tv);
    } else {
      return false;
    }
  }
  return true;
}

// Only async-signal-safe calls: this also runs from atexit and at_quick_exit.
void GiveBackTerminal() {
  if (!g_terminalTaken) return;
  g_terminalTaken = 0;
  WriteAll(STDOUT_FILENO, kTerminalLeave);
  ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_originalTermios);
}

void GiveBackAtExit() {
  GiveBackTerminal();
}

bool HasUtf8Name(const char* value) {
  std::string v;
  for (const char* p = value; *p; ++p) {
    if (*p != '-') v.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  }
  return v.find("utf8") != std::string::npos;
}

double Now(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void TerminalSize(int& rows, int& cols) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    rows = kScreenRows;
    cols = kScreenCols;
  }
}

bool TerminalUsable() {
  const char* term = std::getenv("TERM");
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && term != nullptr && *term != '\0' &&
         std::strcmp(term, "dumb") != 0;
}

void InstallHandler(int signo, void (*handler)(int), struct sigaction& old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal must end the wait it interrupts
  ::sigaction(signo, &sa, &old);
}

}  // namespace

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* v : {lcAll, lcCtype, lang}) {
    if (v != nullptr && *v != '\0') return HasUtf8Name(v);
  }
  return false;
}

PosixPlatform::PosixPlatform() = default;

PosixPlatform::~PosixPlatform() {
  Restore();
  if (handlers_) {
    for (size_t i = 0; i < std::size(kStopSignals); ++i) {
      ::sigaction(kStopSignals[i], &g_oldStop[i], nullptr);
    }
    handlers_ = false;
  }
}

void PosixPlatform::SetUp() {
  if (setUp_) return;
  setUp_ = true;

  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    InstallHandler(kStopSignals[i], OnStopSignal, g_oldStop[i]);
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (g_oldStop[i].sa_handler == SIG_IGN) ::sigaction(kStopSignals[i], &g_oldStop[i], nullptr);
  }
  handlers_ = true;

  if (!TerminalUsable()) return;
  termios original{};
  if (::tcgetattr(STDIN_FILENO, &original) != 0) return;
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // TCSANOW keeps keys typed ahead of the start in the queue.
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  g_originalTermios = original;
  g_terminalTaken = 1;
  static const bool registered = [] {
    std::atexit(GiveBackAtExit);
    std::at_quick_exit(GiveBackAtExit);
    return true;
  }();
  (void)registered;

  if (!g_winchInstalled) {
    InstallHandler(SIGWINCH, OnResize, g_oldWinch);
    g_winchInstalled = true;
  }
  const bool utf8 =
      LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  presenter_.utf8 = utf8;
  decoder_.utf8 = utf8;
  int rows = 0;
  int cols = 0;
  TerminalSize(rows, cols);
  SetTerminalSize(presenter_, rows, cols);
  g_resized = 0;
  terminal_ = true;
  keyboard_ = true;
  SendToTerminal(kTerminalEnter);
}

void PosixPlatform::Restore() {
  terminal_ = false;
  keyboard_ = false;
  GiveBackTerminal();
  if (g_winchInstalled) {
    ::sigaction(SIGWINCH, &g_oldWinch, nullptr);
    g_winchInstalled = false;
  }
}

void PosixPlatform::ThrowIfStopped() const {
  if (g_stopSignal != 0) throw StopRequest{g_stopSignal};
}

void PosixPlatform::SendToTerminal(std::string_view bytes) {
  // A terminal that has gone away is not written to again.
  if (terminal_ && !WriteAll(STDOUT_FILENO, bytes)) terminal_ = false;
}

void PosixPlatform::Present() {
  SetUp();
  if (!terminal_) return;
  if (g_resized) {
    g_resized = 0;
    int rows = 0;
    int cols = 0;
    TerminalSize(rows, cols);
    SetTerminalSize(presenter_, rows, cols);
  }
  frame_.clear();
  BuildFrame(screen, presenter_, frame_);
  if (!frame_.empty()) SendToTerminal(frame_);
}

size_t PosixPlatform::ReadInput() {
  size_t total = 0;
  if (!keyboard_) return 0;
  for (;;) {
    char buf[512];
    // VMIN and VTIME are 0: read returns at once, with 0 when nothing is there.
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      total += static_cast<size_t>(n);
      FeedKeyBytes(decoder_, std::string_view(buf, static_cast<size_t>(n)), keys_);
      if (static_cast<size_t>(n) < sizeof buf) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) keyboard_ = false;
      break;
    }
  }
  const double now = MonotonicSeconds();
  if (total > 0) lastInput_ = now;
  if (KeyDecoderWaiting(decoder_) && (now - lastInput_ >= kEscapeSeconds || !keyboard_)) {
    FlushKeyDecoder(decoder_, keys_);
  }
  return total;
}

bool PosixPlatform::PauseUntil(double deadline, bool watchInput) {
  sigset_t stopSet;
  sigemptyset(&stopSet);
  for (int s : kStopSignals) sigaddset(&stopSet, s);
  sigaddset(&stopSet, SIGWINCH);
  for (;;) {
    const double left = deadline - MonotonicSeconds();
    if (left <= 0) return false;
    const double whole = std::floor(left);
    timespec ts{static_cast<time_t>(whole), static_cast<long>((left - whole) * 1e9)};
    fd_set in;
    FD_ZERO(&in);
    if (watchInput) FD_SET(STDIN_FILENO, &in);

    // Signals stay blocked between the flag test and the wait, so none can slip in between.
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &stopSet, &old);
    if (g_stopSignal != 0) {
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      ThrowIfStopped();
    }
    const int n = ::pselect(watchInput ? STDIN_FILENO + 1 : 0, watchInput ? &in : nullptr, nullptr,
                            nullptr, &ts, &old);
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);

    if (n > 0) return true;
    if (n == 0) return false;
    if (err != EINTR) {
      // The descriptor cannot be watched: wait out the time without it.
      watchInput = false;
      continue;
    }
    ThrowIfStopped();
    if (g_resized) Present();
  }
}

bool PosixPlatform::KeyWaiting() {
  ThrowIfStopped();
  Present();
  ReadInput();
  return !keys_.empty();
}

std::string PosixPlatform::ReadKey() {
  ThrowIfStopped();
  Present();
  ReadInput();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

bool PosixPlatform::KeyboardAvailable() {
  SetUp();
  return keyboard_;
}

void PosixPlatform::Idle(double maxSeconds) {
  ThrowIfStopped();
  Present();
  ReadInput();
  if (keys_.empty()) {
    const double deadline = MonotonicSeconds() + std::max(maxSeconds, 0.0);
    if (keyboard_) {
      double until = deadline;
      // A lone Esc becomes a key once the input has been quiet long enough.
      if (KeyDecoderWaiting(decoder_)) until = std::min(until, lastInput_ + kEscapeSeconds);
      if (PauseUntil(until, true) && ReadInput() == 0 && keys_.empty()) {
        // Readable with nothing to read: the end of the input. Sleep instead of spinning.
        PauseUntil(deadline, false);
      } else if (KeyDecoderWaiting(decoder_)) {
        ReadInput();
      }
    } else {
      PauseUntil(deadline, false);
    }
  }
  ThrowIfStopped();
}

ClockReading PosixPlatform::ReadClock() {
  static const bool zoneSet = [] {
    ::tzset();
    return true;
  }();
  (void)zoneSet;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  const time_t seconds = ts.tv_sec;
  ::localtime_r(&seconds, &local);
  ClockReading r;
  r.year = local.tm_year + 1900;
  r.month = local.tm_mon + 1;
  r.day = local.tm_mday;
  // A leap second (tm_sec 60) is counted as the last second of the day.
  const int whole = std::min(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec, 86399);
  r.secondsOfDay = whole + static_cast<double>(ts.tv_nsec) * 1e-9;
  return r;
}

double PosixPlatform::MonotonicSeconds() {
  return Now(CLOCK_MONOTONIC);
}

void PosixPlatform::Wait(double seconds) {
  ThrowIfStopped();
  Present();
  // Keys typed meanwhile stay in the terminal's queue for a later read.
  PauseUntil(MonotonicSeconds() + seconds, false);
  ThrowIfStopped();
}

void PosixPlatform::Beep() {
  ThrowIfStopped();
  Present();
  SendToTerminal("\a");
  PauseUntil(MonotonicSeconds() + kBeepSeconds, false);
  ThrowIfStopped();
}

int PosixPlatform::ReadFile(const std::string& name, std::string& bytes) {
  return ReadWholeFile(name, bytes);
}

void PosixPlatform::CheckStop() {
  ThrowIfStopped();
}

int PosixPlatform::ReplaceFile(const std::string& name, std::string_view bytes) {
  return ReplaceFileAtomically(name, bytes);
}

void PosixPlatform::WriteText(std::string_view text) {
  WriteAll(STDOUT_FILENO, text);
  // Text written over a drawn screen leaves its content unknown.
  if (terminal_) InvalidateFrame(presenter_);
}

void PosixPlatform::ReportFatal(std::string_view text) {
  Restore();
  WriteAll(STDERR_FILENO, text);
}

RunLockState PosixPlatform::TakeRunLock() {
  const RunLockState state = TakeFolderRunLock(".", std::getenv(kRunLockFdVariable), runLockFd_);
  runLockHeld_ = state == RunLockState::kHeld;
  return state;
}

void PosixPlatform::RemoveLeftoverTemporaries(const std::string& name) {
  if (runLockHeld_) lumvex::RemoveLeftoverTemporaries(".", name);
}

bool PosixPlatform::Attended() {
  SetUp();
  return terminal_ || keyboard_;
}

void PosixPlatform::AppendToHistory(std::string_view line) {
  AppendHistoryLine(".", line, runLockHeld_);
}

}  // namespace lumvex
