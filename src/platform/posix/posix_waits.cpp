// The POSIX platform's waits and clocks: sleeps on pselect that end at their deadline, at a key
// when one is watched for, or at a signal to act on; the wall clock in local time.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <limits>

#include "platform/local_clock.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/posix_signals.h"

namespace lumvex {

using namespace posix_signals;

namespace {

double Now(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

double NextSleep(double left) {
  if (left <= kWholeSleepSeconds) return std::max(left, 0.0);
  // The slack is at most a thousandth of the sleep; stopping short by 2 ms and a five-hundredth
  // leaves the deadline ahead even then.
  return left - (0.002 + left / 500);
}

bool PosixPlatform::PauseUntil(double deadline, bool watchInput) {
  const sigset_t watched = WatchedSignals();
  bool watchKeyboard = keyboard_;
  for (;;) {
    HandleSignals();
    // A size change ends an idle, so that a screen waiting for room can look again.
    if (watchInput && resizeSeen_) return true;
    const double left = deadline - MonotonicSeconds();
    if (left <= 0) return false;
    // No deadline: a signal or the keyboard ends the sleep.
    timespec ts{};
    const bool timed = std::isfinite(left);
    if (timed) {
      const double sleep = NextSleep(left);
      const double whole = std::floor(sleep);
      ts = {static_cast<time_t>(whole), static_cast<long>((sleep - whole) * 1e9)};
    }
    // The keyboard is watched even when its keys are not wanted yet (they stay queued): a
    // terminal that hangs up during a fixed wait reports it at once.
    pollfd in{STDIN_FILENO, static_cast<short>(watchInput ? POLLIN : 0), 0};
    const nfds_t watchedFds = watchKeyboard && keyboard_ ? 1 : 0;

    // Signals stay blocked between the flag test and the wait, so none can slip in between.
    sigset_t old;
    ::sigprocmask(SIG_BLOCK, &watched, &old);
    if (SignalPending()) {
      ::sigprocmask(SIG_SETMASK, &old, nullptr);
      continue;
    }
    const int n = ::ppoll(watchedFds ? &in : nullptr, watchedFds, timed ? &ts : nullptr, &old);
    const int err = errno;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);

    if (n > 0) {
      // A read finds out whether a terminal that reports a hang-up or an error is gone.
      if (watchInput) return true;
      if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) HangUp();
      continue;
    }
    if (n < 0 && err != EINTR) {
      // The descriptor cannot be watched: wait out the time without it.
      watchInput = false;
      watchKeyboard = false;
      if (!timed) return false;
    }
    // A signal or the end of one step of the sleep: act on the flags and sleep on.
  }
}

void PosixPlatform::Idle(double maxSeconds) {
  IdleUntil(MonotonicSeconds() + std::max(maxSeconds, 0.0));
}

void PosixPlatform::IdleUntilKey() {
  IdleUntil(std::numeric_limits<double>::infinity());
}

void PosixPlatform::IdleUntil(double deadline) {
  ThrowIfStopped();
  Present();
  ReadInput();
  ThrowIfStopped();
  resizeSeen_ = false;
  while (keys_.empty() && !resizeSeen_) {
    if (!keyboard_) {
      // Nothing can end a sleep without a deadline but a signal.
      if (std::isfinite(deadline)) PauseUntil(deadline, false);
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

ClockReading ReadLocalClock() {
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

ClockReading PosixPlatform::ReadClock() {
  return ReadLocalClock();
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

}  // namespace lumvex
