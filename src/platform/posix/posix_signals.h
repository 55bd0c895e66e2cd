// What the terminal session and the waits of the POSIX platform share: the flags the signal
// handlers set, and the set of signals a wait watches. Internal to the platform's files.
#pragma once

#include <csignal>

namespace lumvex::posix_signals {

// Set by the signal handlers only; everything else happens at the next poll or wait.
inline volatile sig_atomic_t g_stopSignal = 0;
inline volatile sig_atomic_t g_resized = 0;
inline volatile sig_atomic_t g_suspend = 0;    // SIGTSTP: give the terminal back and stop
inline volatile sig_atomic_t g_continued = 0;  // SIGCONT: take the terminal again and repaint

inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
inline constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};

// A flag is set that the next poll or wait must act on.
inline bool SignalPending() {
  return g_stopSignal != 0 || g_suspend != 0 || g_continued != 0 || g_resized != 0;
}

// The signals whose handlers set the flags, blocked between a flag test and the wait after it.
inline sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kStopSignals) sigaddset(&set, s);
  for (int s : kJobSignals) sigaddset(&set, s);
  sigaddset(&set, SIGWINCH);
  return set;
}

}  // namespace lumvex::posix_signals
