// The POSIX terminal platform: termios raw mode, the alternate screen, frames sent in one write,
// keys decoded from the terminal's sequences, waits on pselect, and restoring on every way out.
#include "platform/posix_platform.h"

#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/folder_lock.h"
#include "platform/history_file.h"

namespace lumvex {
namespace {

// How long the way out may wait for a terminal that has stopped reading.
constexpr int kLeaveWaitMs = 250;
// Reads in a row that find the terminal readable and empty before it counts as ended even
// without a hang-up report.
constexpr int kEmptyReadsAtEnd = 3;

// Set by the signal handlers only; everything else happens at the next poll or wait.
volatile sig_atomic_t g_stopSignal = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_suspend = 0;    // SIGTSTP: give the terminal back and stop
volatile sig_atomic_t g_continued = 0;  // SIGCONT: take the terminal again and repaint

// The terminal as the user had it; kept outside the object so exit() can still restore it.
termios g_originalTermios{};
volatile sig_atomic_t g_terminalTaken = 0;
volatile sig_atomic_t g_plainMode = 0;  // no control sequences to undo on the way out
// The switch to the full screen went out, so the way out switches back.
volatile sig_atomic_t g_entered = 0;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_oldStop[3];
struct sigaction g_oldWinch;
bool g_winchInstalled = false;
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
struct sigaction g_oldJob[2];
bool g_jobInstalled = false;

void OnStopSignal(int signo) {
  g_stopSignal = signo;
}
void OnResize(int) {
  g_resized = 1;
}
void OnJobSignal(int signo) {
  if (signo == SIGTSTP) {
    g_suspend = 1;
  } else {
    g_continued = 1;
  }
}
void OnAlarm(int) {}

bool SignalPending() {
  return g_stopSignal != 0 || g_suspend != 0 || g_continued != 0 || g_resized != 0;
}

sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  for (int s : kJobSignals) sigaddset(&set, s);
  sigaddset(&set, SIGWINCH);
  return set;
}

// Plain write(2) in a loop, for standard error and plain text. A stop signal ends a write that
// a stalled terminal holds up.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (g_stopSignal != 0) return false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// Writes at most for about kLeaveWaitMs: a terminal that has stopped reading must not keep the
// process from ending or stopping. Only async-signal-safe calls.
void WriteBounded(int fd, std::string_view bytes) {
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, kLeaveWaitMs) <= 0 || !(p.revents & POLLOUT)) return;
  // Writable, but the room may be smaller than the bytes: a timer interrupts a write that
  // blocks all the same.
  struct sigaction alarm {};
  struct sigaction oldAlarm {};
  alarm.sa_handler = OnAlarm;
  sigemptyset(&alarm.sa_mask);
  ::sigaction(SIGALRM, &alarm, &oldAlarm);
  itimerval timer{};
  itimerval oldTimer{};
  timer.it_value.tv_usec = kLeaveWaitMs * 1000;
  ::setitimer(ITIMER_REAL, &timer, &oldTimer);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &oldAlarm, nullptr);
}

// Only async-signal-safe calls: this also runs from atexit and at_quick_exit.
void GiveBackTerminal() {
  if (!g_terminalTaken) return;
  g_terminalTaken = 0;
  if (!g_plainMode && g_entered) WriteBounded(STDOUT_FILENO, kTerminalLeave);
  g_entered = 0;
  // TCSANOW: the bytes already written were processed when they were written, so nothing
  // queued depends on the modes, and draining could wait for ever on a stalled terminal.
  while (::tcsetattr(STDIN_FILENO, TCSANOW, &g_originalTermios) != 0 && errno == EINTR) {
  }
}

void GiveBackAtExit() {
  GiveBackTerminal();
}

bool HasUtf8Name(const char* value) {
  // Locale names are ASCII: lowered by hand, without the C library's locale tables.
  std::string v;
  for (const char* p = value; *p; ++p) {
    if (*p != '-') v.push_back(*p >= 'A' && *p <= 'Z' ? static_cast<char>(*p - 'A' + 'a') : *p);
  }
  return v.find("utf8") != std::string::npos;
}

double Now(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Gives the frame the terminal's size as it is now; 80x25 when the terminal does not say.
void FitToTerminal(PresenterState& presenter) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    SetTerminalSize(presenter, ws.ws_row, ws.ws_col);
  } else {
    SetTerminalSize(presenter, kScreenRows, kScreenCols);
  }
}

termios RawModes(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool SetModes(const termios& modes) {
  // TCSANOW keeps keys typed ahead in the queue.
  int rc;
  while ((rc = ::tcsetattr(STDIN_FILENO, TCSANOW, &modes)) != 0 && errno == EINTR) {
  }
  return rc == 0;
}

void InstallHandler(int signo, void (*handler)(int), struct sigaction& old) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a signal must end the wait it interrupts
  ::sigaction(signo, &sa, &old);
}

enum class Sent { kAll, kDropped, kFailed };

// Writes to the terminal, waiting while it cannot take more. A signal to act on drops what is
// left (the next frame repaints), so a terminal that stopped reading never holds the process.
Sent WriteToTerminal(std::string_view bytes) {
  const sigset_t watched = WatchedSignals();
  while (!bytes.empty()) {
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &watched, &old);
    if (g_stopSignal != 0 || g_suspend != 0 || g_continued != 0) {
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      return Sent::kDropped;
    }
    fd_set out;
    FD_ZERO(&out);
    FD_SET(STDOUT_FILENO, &out);
    const int ready = ::pselect(STDOUT_FILENO + 1, nullptr, &out, nullptr, nullptr, &old);
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    if (ready < 0) {
      if (err == EINTR) continue;
      return Sent::kFailed;
    }
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      continue;
    } else {
      return Sent::kFailed;
    }
  }
  return Sent::kAll;
}

}  // namespace

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* v : {lcAll, lcCtype, lang}) {
    if (v != nullptr && *v != '\0') return HasUtf8Name(v);
  }
  return false;
}

bool TermIsPlain(const char* term) {
  return term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0;
}

double NextSleep(double left) {
  if (left <= kWholeSleepSeconds) return std::max(left, 0.0);
  // The slack is at most a thousandth of the sleep; stopping short by 2 ms and a five-hundredth
  // leaves the deadline ahead even then.
  return left - (0.002 + left / 500);
}

PosixPlatform::PosixPlatform() {
#ifdef __linux__
  // The kernel may otherwise end a timed sleep up to 50 us late to group wake-ups; every wait
  // here is short-lived and should end on time.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
}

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

  // Reading the input's modes fails on anything but a terminal, so it stands for its test.
  if (!::isatty(STDOUT_FILENO)) return;
  termios original{};
  if (::tcgetattr(STDIN_FILENO, &original) != 0) return;
  raw_ = RawModes(original);
  if (!SetModes(raw_)) return;
  plain_ = TermIsPlain(std::getenv("TERM"));
  g_originalTermios = original;
  g_plainMode = plain_ ? 1 : 0;
  g_terminalTaken = 1;
  taken_ = true;
  static const bool registered = [] {
    std::atexit(GiveBackAtExit);
    std::at_quick_exit(GiveBackAtExit);
    return true;
  }();
  (void)registered;

  if (!g_jobInstalled) {
    for (size_t i = 0; i < std::size(kJobSignals); ++i) {
      InstallHandler(kJobSignals[i], OnJobSignal, g_oldJob[i]);
      if (g_oldJob[i].sa_handler == SIG_IGN) ::sigaction(kJobSignals[i], &g_oldJob[i], nullptr);
    }
    g_jobInstalled = true;
  }
  const bool utf8 =
      LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  decoder_.utf8 = utf8;
  terminal_ = true;
  keyboard_ = true;
  if (plain_) {
    plainLines_.utf8 = utf8;
    return;
  }
  if (!g_winchInstalled) {
    InstallHandler(SIGWINCH, OnResize, g_oldWinch);
    g_winchInstalled = true;
  }
  if (!presenter_) presenter_ = std::make_unique<PresenterState>();
  presenter_->utf8 = utf8;
  const char* term = std::getenv("TERM");
  presenter_->backColourErase = TerminalErasesInColour(term != nullptr ? term : "");
  FitToTerminal(*presenter_);
  g_resized = 0;
  enterOwed_ = true;
}

void PosixPlatform::Restore() {
  terminal_ = false;
  keyboard_ = false;
  taken_ = false;
  GiveBackTerminal();
  if (g_winchInstalled) {
    ::sigaction(SIGWINCH, &g_oldWinch, nullptr);
    g_winchInstalled = false;
  }
  if (g_jobInstalled) {
    for (size_t i = 0; i < std::size(kJobSignals); ++i) {
      ::sigaction(kJobSignals[i], &g_oldJob[i], nullptr);
    }
    g_jobInstalled = false;
  }
  g_suspend = 0;
  g_continued = 0;
}

void PosixPlatform::ThrowIfStopped() const {
  if (g_stopSignal != 0) throw StopRequest{g_stopSignal};
}

void PosixPlatform::HandleSignals() {
  ThrowIfStopped();
  if (g_suspend) Suspend();
  if (g_continued) Resume();
  if (g_resized) {
    if (terminal_ && !plain_) {
      Present();
    } else {
      g_resized = 0;
    }
  }
}

void PosixPlatform::Suspend() {
  g_suspend = 0;
  GiveBackTerminal();
  // Stop the way the signal would have stopped us, with the terminal as the user had it. In a
  // process group that no shell watches the kernel drops the stop and we go straight on.
  struct sigaction stopNow {};
  struct sigaction ours {};
  stopNow.sa_handler = SIG_DFL;
  sigemptyset(&stopNow.sa_mask);
  ::sigaction(SIGTSTP, &stopNow, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigset_t old;
  ::sigprocmask(SIG_UNBLOCK, &tstp, &old);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  Resume();
}

void PosixPlatform::Resume() {
  g_continued = 0;
  if (!taken_) return;
  // The shell may have put its own modes on the terminal meanwhile, or a stop we could not
  // catch (SIGSTOP) came first: raw mode and our screen again, and everything repainted.
  if (!SetModes(raw_)) return;
  g_terminalTaken = 1;
  ForgetShown();
  if (!plain_) {
    FitToTerminal(*presenter_);
    g_resized = 0;
    enterOwed_ = true;
  }
  Present();
}

void PosixPlatform::ForgetShown() {
  if (plain_) {
    ForgetPlainLines(plainLines_);
  } else if (presenter_) {
    InvalidateFrame(*presenter_);
  }
}

void PosixPlatform::SendToTerminal(std::string_view bytes) {
  if (!terminal_) return;
  switch (WriteToTerminal(bytes)) {
    case Sent::kAll:
      break;
    case Sent::kDropped:
      // What the terminal shows is no longer known.
      ForgetShown();
      break;
    case Sent::kFailed:
      // A terminal that has gone away is not written to again.
      terminal_ = false;
      break;
  }
}

void PosixPlatform::Present() {
  SetUp();
  if (!terminal_) return;
  frame_.clear();
  if (plain_) {
    BuildPlainLines(screen, plainLines_, frame_);
  } else {
    if (g_resized) {
      g_resized = 0;
      FitToTerminal(*presenter_);
    }
    // The switch to the full screen goes out with the first frame, in the same write.
    if (enterOwed_) frame_ = kTerminalEnter;
    BuildFrame(screen, *presenter_, frame_);
  }
  if (frame_.empty()) return;
  if (enterOwed_) {
    enterOwed_ = false;
    g_entered = 1;
  }
  SendToTerminal(frame_);
}

size_t PosixPlatform::ReadInput() {
  size_t total = 0;
  if (!keyboard_) return 0;
  for (;;) {
    // Only what poll reports is read, so a read never blocks, whatever modes the terminal has
    // (after a stop the shell's may still be on).
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      emptyReads_ = 0;
      total += static_cast<size_t>(n);
      FeedKeyBytesAt(decoder_, std::string_view(buf, static_cast<size_t>(n)), MonotonicSeconds(),
                     keys_);
      if (static_cast<size_t>(n) < sizeof buf) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      // Readable with nothing to read: the end of the input (a hang-up that did not stop us,
      // SIGHUP being ignored). No key can come any more.
      if (n < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ||
          ++emptyReads_ >= kEmptyReadsAtEnd) {
        keyboard_ = false;
      }
      break;
    }
  }
  if (!keyboard_) {
    FlushKeyDecoder(decoder_, keys_);
  } else {
    SettleKeyDecoder(decoder_, MonotonicSeconds(), keys_);
  }
  return total;
}

bool PosixPlatform::PauseUntil(double deadline, bool watchInput) {
  const sigset_t watched = WatchedSignals();
  for (;;) {
    HandleSignals();
    const double left = deadline - MonotonicSeconds();
    if (left <= 0) return false;
    if (!watchInput && left <= kClockWatchSeconds) {
      // A signal's flag ends the watch early, to be acted on above.
      while (MonotonicSeconds() < deadline && !SignalPending()) {
      }
      continue;
    }
    const double sleep = watchInput ? NextSleep(left) : NextSleep(left - kClockWatchSeconds);
    const double whole = std::floor(sleep);
    timespec ts{static_cast<time_t>(whole), static_cast<long>((sleep - whole) * 1e9)};
    fd_set in;
    FD_ZERO(&in);
    if (watchInput) FD_SET(STDIN_FILENO, &in);

    // Signals stay blocked between the flag test and the wait, so none can slip in between.
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &watched, &old);
    if (SignalPending()) {
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      continue;
    }
    const int n = ::pselect(watchInput ? STDIN_FILENO + 1 : 0, watchInput ? &in : nullptr, nullptr,
                            nullptr, &ts, &old);
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);

    if (n > 0) return true;
    if (n < 0 && err != EINTR) {
      // The descriptor cannot be watched: wait out the time without it.
      watchInput = false;
    }
    // A signal or the end of one step of the sleep: act on the flags and sleep on.
  }
}

bool PosixPlatform::KeyWaiting() {
  ThrowIfStopped();
  Present();
  ReadInput();
  return !keys_.empty();
}

Key PosixPlatform::ReadKey() {
  ThrowIfStopped();
  Present();
  ReadInput();
  if (keys_.empty()) return kNoKey;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool PosixPlatform::KeyboardAvailable() {
  SetUp();
  return keyboard_;
}

bool PosixPlatform::ShowsColours() {
  SetUp();
  return terminal_ && !plain_;
}

void PosixPlatform::Idle(double maxSeconds) {
  ThrowIfStopped();
  Present();
  ReadInput();
  const double deadline = MonotonicSeconds() + std::max(maxSeconds, 0.0);
  while (keys_.empty()) {
    if (!keyboard_) {
      PauseUntil(deadline, false);
      break;
    }
    // A lone Esc becomes a key once the input has been quiet long enough.
    const bool settling = KeyDecoderWaiting(decoder_);
    const double until = settling ? std::min(deadline, KeyDecoderDeadline(decoder_)) : deadline;
    const bool readable = PauseUntil(until, true);
    ReadInput();
    if (!readable && !settling) break;
    if (MonotonicSeconds() >= deadline) break;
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

FileError PosixPlatform::ReadFile(const std::string& name, std::string& bytes) {
  errno = 0;
  const FileError result = ReadWholeFile(name, bytes);
  NoteFileStep(name, "read", result, errno);
  return result;
}

void PosixPlatform::CheckStop() {
  ThrowIfStopped();
}

FileError PosixPlatform::ReplaceFile(const std::string& name, std::string_view bytes) {
  errno = 0;
  const FileError result = ReplaceFileAtomically(name, bytes);
  NoteFileStep(name, "replace", result, errno);
  return result;
}

void PosixPlatform::WriteText(std::string_view text) {
  WriteAll(STDOUT_FILENO, text);
  // Text written over a drawn screen leaves its content unknown.
  if (terminal_) ForgetShown();
}

void PosixPlatform::ReportFatal(std::string_view text) {
  Restore();
  WriteAll(STDERR_FILENO, text);
}

RunLockState PosixPlatform::TakeRunLock() {
  const RunLockState state = TakeFolderLock(".", std::getenv(kRunLockFdVariable), runLockFd_);
  runLockHeld_ = state == RunLockState::kHeld;
  return state;
}

void PosixPlatform::RemoveLeftoverTemporaries(const std::vector<std::string>& names) {
  if (runLockHeld_) lumvex::RemoveLeftoverTemporaries(".", names);
}

bool PosixPlatform::Attended() {
  SetUp();
  return terminal_ || keyboard_;
}

void PosixPlatform::AppendToHistory(std::string_view line) {
  AppendHistoryLine(".", line, runLockHeld_);
}

}  // namespace lumvex
