// The POSIX platform's terminal session: termios raw mode, the alternate screen, frames sent in
// one write, keys decoded from the terminal's sequences, the signals of a run and of job control,
// and restoring on every way out. The waits and clocks and the run folder have files of their own.
#include "platform/posix/posix_platform.h"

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
#include <limits>
#include <utility>

#include "platform/files.h"
#include "platform/posix/posix_signals.h"

namespace lumvex {

using namespace posix_signals;

namespace {

// How long the way out may wait for a terminal that has stopped reading.
constexpr int kLeaveWaitMs = 250;
// Reads in a row that find the terminal readable and empty before it counts as ended even
// without a hang-up report.
constexpr int kEmptyReadsAtEnd = 3;

// The terminal as the user had it; kept outside the object so exit() can still restore it.
termios g_originalTermios{};
volatile sig_atomic_t g_terminalTaken = 0;
volatile sig_atomic_t g_plainMode = 0;  // no control sequences to undo on the way out
// The switch to the full screen went out, so the way out switches back.
volatile sig_atomic_t g_entered = 0;

struct sigaction g_oldStop[3];
struct sigaction g_oldWinch;
bool g_winchInstalled = false;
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

void WriteBounded(int fd, std::string_view bytes);

// Plain write(2) in a loop, for standard error and plain text. A stop signal ends a write that
// a stalled terminal holds up; once a stop has come, what is written on the way out may wait
// for the terminal only briefly.
bool WriteUnlessStalled(int fd, std::string_view bytes) {
  if (g_stopSignal != 0) {
    WriteBounded(fd, bytes);
    return true;
  }
  return WriteAll(fd, bytes, &g_stopSignal);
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

// Gives the frame the terminal's size as it is now; 80x25 when the terminal does not say.
void FitToTerminal(PresenterState& presenter) {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    SetTerminalSize(presenter, ws.ws_row, ws.ws_col);
  } else {
    SetTerminalSize(presenter, kScreenRows, kScreenCols);
  }
}

// Keys one by one, unechoed, and output as sent. Two things stay as the user had them: the
// interrupt key raises SIGINT for the whole foreground job, so Ctrl+C stops the run and the
// shell or script that started it, and a typed CR still becomes LF, so that keys typed while
// the program ends reach the shell after it as they would have without the program (Enter
// then decodes from LF). The suspend key stops the job as in any full-screen program (or does
// nothing where the caller ignores SIGTSTP); the quit key stays a plain key.
termios RawModes(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | INLCR | IGNCR | BRKINT | ISTRIP | INPCK);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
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

enum class Sent { kAll, kDropped, kFailed, kHungUp };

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
      return n < 0 && errno == EIO ? Sent::kHungUp : Sent::kFailed;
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

  // Reading the input's modes fails on anything but a terminal, so it stands for its test. A
  // terminal that has hung up fails with EIO instead: somebody was there, and has gone (a later
  // start of a chain whose terminal closed).
  if (!::isatty(STDOUT_FILENO)) {
    if (errno == EIO) HangUp();
    return;
  }
  termios original{};
  if (::tcgetattr(STDIN_FILENO, &original) != 0) {
    if (errno == EIO) HangUp();
    return;
  }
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

void PosixPlatform::HangUp() {
  // Nobody is there any more: the run stops as a hang-up signal stops it, whatever became of
  // that signal on its way (a session leader such as su may keep it for itself).
  if (g_stopSignal == 0) g_stopSignal = SIGHUP;
  terminal_ = false;
  keyboard_ = false;
}

void PosixPlatform::ThrowIfStopped() const {
  if (g_stopSignal != 0) throw StopRequest{g_stopSignal};
}

void PosixPlatform::HandleSignals() {
  ThrowIfStopped();
  if (g_suspend) Suspend();
  if (g_continued) Resume();
  if (g_resized) {
    resizeSeen_ = true;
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
      // A terminal that refuses output is not written to again.
      terminal_ = false;
      break;
    case Sent::kHungUp:
      HangUp();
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
      // Readable with nothing to read: the end of the input, or an error (EIO once the
      // terminal has hung up). The terminal is gone, whether or not its signal reached us.
      if (n < 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ||
          ++emptyReads_ >= kEmptyReadsAtEnd) {
        HangUp();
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

bool PosixPlatform::KeyWaiting() {
  ThrowIfStopped();
  Present();
  ReadInput();
  ThrowIfStopped();
  return !keys_.empty();
}

Key PosixPlatform::ReadKey() {
  ThrowIfStopped();
  Present();
  ReadInput();
  ThrowIfStopped();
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

void PosixPlatform::CheckStop() {
  ThrowIfStopped();
}

void PosixPlatform::WriteText(std::string_view text) {
  WriteUnlessStalled(STDOUT_FILENO, text);
  // Text written over a drawn screen leaves its content unknown.
  if (terminal_) ForgetShown();
}

void PosixPlatform::ReportFatal(std::string_view text) {
  Restore();
  WriteUnlessStalled(STDERR_FILENO, text);
}

bool PosixPlatform::ScreenFits() {
  Present();
  if (!terminal_ || plain_ || !presenter_) return true;
  return presenter_->termRows >= kScreenRows && presenter_->termCols >= kScreenCols;
}

bool PosixPlatform::Attended() {
  SetUp();
  // Gone is not the same as never there: a wait for a person ends the start as a hang-up.
  ThrowIfStopped();
  return terminal_ || keyboard_;
}

}  // namespace lumvex
