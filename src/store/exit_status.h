// The exit statuses of both programs, each named once: lumvex's starts, its quiet check and
// lxcmd. The README and the manual pages tell the same numbers to the user.
#pragma once

namespace lumvex {

// A start that ended as it should: for lumvex, done; lxcmd ends with the last error level.
inline constexpr int kExitDone = 0;
// lumvex could not do what it was started for: a fatal error, a run folder that is not the
// user's alone, the setup editor without a terminal that can show it, or a start at a prompt
// in a folder without the launcher.
inline constexpr int kExitFailed = 1;
// What was asked cannot be run as asked: lumvex's unknown option or refused item number;
// lxcmd's missing batch file, unknown label, line it cannot run or file of the folder that is
// not the user's alone.
inline constexpr int kExitBadRequest = 2;
// Both programs: another run holds the folder's run lock, so this start did nothing.
inline constexpr int kExitRunGoingOn = 75;

// The quiet check, "lumvex --due" (kExitBadRequest stays its usage error).
inline constexpr int kDueNewRunDay = 0;  // a new run day has begun and there are items
inline constexpr int kDueOpenItems = 1;  // this run day still has items "N" or "R"
inline constexpr int kDueNothing = 3;    // all done, or no items at all
inline constexpr int kDueBadFiles = 4;   // data files missing, unreadable, damaged, out of step

// The status a shell shows for a program killed by a signal, for a program that asked to be
// killed by it and still runs.
constexpr int ExitStatusAfterSignal(int signo) {
  return 128 + signo;
}

}  // namespace lumvex
