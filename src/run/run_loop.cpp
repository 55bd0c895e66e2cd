// The run pass: each item not yet done gets its running line and, by priority, a 10-second
// countdown that a key cancels or skips, or the 3-second high-priority notice; then the hand-off.
#include "run/run_loop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "run/hand_off.h"
#include "store/calendar.h"
#include "store/data_files.h"
#include "store/run_history.h"
#include "ui/list_screens.h"
#include "ui/screen_layout.h"

namespace lumvex {
namespace {

constexpr float kSecondsPerDay = 86400;
constexpr float kCountdownSeconds = 10;
// How far past a whole second of the clock a countdown wakes to look at it again.
constexpr double kPastTheSecond = 0.001;

// The running line sits on the item's own row, the notices on the frame line below it.
int RunningRow(int n) {
  return ItemRow(n);
}
int NoticeRow(int n) {
  return DividerRow(n);
}

void WriteLineAt(TextScreen& s, int fg, int row, int col, const std::string& text) {
  SetColours(s, fg, kLightGrey);
  MoveTo(s, row, col);
  WriteLine(s, text);
}

// Which countdown an item gets; the two differ only in their words and the status they set.
struct Countdown {
  const char* notice;
  const char* outcome;
  ItemStatus statusOnKey;
  ItemOutcome historyOnKey;
};

const Countdown kCancel{" (Press any key within 10 seconds to cancel.)", "Canceled",
                        ItemStatus::kDone, ItemOutcome::kCancelled};
const Countdown kSkip{" (Press any key within 10 seconds to skip.)", "Skipped", ItemStatus::kDue,
                      ItemOutcome::kSkipped};

// Polls the keyboard and the clock until a key comes or the deadline second is shown. The
// monotonic bound ends the wait even when the time of day jumps past or back over the deadline.
bool KeyWithinCountdown(ProgramState& state, int n, const Countdown& countdown) {
  Platform& platform = state.platform;
  const double started = platform.MonotonicSeconds();
  float deadline = SecondsOfDay(platform) + kCountdownSeconds;
  if (deadline >= kSecondsPerDay) deadline -= kSecondsPerDay;

  WriteLineAt(state.screen(), kRed, NoticeRow(n), kNoticeColumn, countdown.notice);

  // Keys typed before the notice was shown do not count.
  while (!platform.ReadKey().IsNone()) {
  }
  // Nobody there to press a key: the outcome is that of a countdown that ran out.
  if (!platform.Attended()) return false;
  for (;;) {
    const bool keyRead = !platform.ReadKey().IsNone();
    if (keyRead || SecondsOfDay(platform) == deadline) return keyRead;
    const double left = kCountdownSeconds - (platform.MonotonicSeconds() - started);
    if (left <= 0) return false;
    // Sleep until just past the next whole second of the clock, or until a key arrives: every
    // second is still seen, and the processor is free in between.
    const double second = platform.ReadClock().secondsOfDay;
    const double untilNext = std::ceil(second) - second + kPastTheSecond;
    platform.Idle(std::min({untilNext, 1.0, left}));
  }
}

// Covers the item's notice and running line again, once its turn is over without a hand-off.
void ClearItemLines(ProgramState& state, int n) {
  TextScreen& s = state.screen();
  WriteLineAt(s, kMagenta, NoticeRow(n), kNoticeColumn, std::string(kNoticeCoverWidth, kFrameLine));
  // The refresh after it writes the fields only, so the running line is blanked here.
  WriteLineAt(s, kBlue, RunningRow(n), kRunningColumn, std::string(kRunningWidth, ' '));
}

void ShowStopped(ProgramState& state, int n, const Countdown& countdown) {
  WriteLineAt(state.screen(), kYellow, NoticeRow(n), kOutcomeColumn, countdown.outcome);
  ClearItemLines(state, n);
}

// How long a look at the terminal's size may wait when no size change is reported.
constexpr double kSizeLookSeconds = 1;

// A countdown or notice that nobody can see must not run out: while the terminal is too small
// for the screen (only the size notice shows), wait until it is large enough. A key there ends
// the run, changing nothing: false.
bool ScreenSeen(ProgramState& state) {
  Platform& platform = state.platform;
  if (platform.ScreenFits()) return true;
  while (!platform.ScreenFits()) {
    if (platform.KeyWaiting()) {
      platform.ReadKey();
      state.closingLines +=
          "lumvex: the terminal is smaller than 80x25, so the run ended there; nothing was "
          "changed.\n";
      TextScreen& s = state.screen();
      SetColours(s, kLightGrey, kBlack);
      ClearScreen(s);
      return false;
    }
    platform.Idle(kSizeLookSeconds);
  }
  return true;
}

}  // namespace

Ending RunLoop(ProgramState& state, int firstItem, int lastItem) {
  DrawListFrame(state);
  for (int n = firstItem; n <= lastItem; ++n) {
    Item& item = Slot(state, n);
    if (item.name.empty()) break;
    if (StatusOf(item) == ItemStatus::kDone) continue;

    WriteLineAt(state.screen(), kBlue, RunningRow(n), kRunningColumn,
                std::string(kRunningLabel) + item.name.substr(0, kRunningNameCut));
    if (!ScreenSeen(state)) return Ending::kEnded;

    bool handOff = true;
    const Countdown* countdown = nullptr;
    if (PriorityOf(item) == ItemPriority::kHigh) {
      WriteLineAt(state.screen(), kRed, NoticeRow(n), kNoticeColumn,
                  " (High Priority! Item will run in 3 seconds.)");
      WaitForReader(state.platform, 3);
    } else {
      countdown = PriorityOf(item) == ItemPriority::kLow ? &kCancel : &kSkip;
      handOff = !KeyWithinCountdown(state, n, *countdown);
    }
    if (handOff) {
      if (HandOffItem(state, n) == HandOffResult::kHandedOff) return Ending::kEnded;
      ClearItemLines(state, n);
    } else {
      ShowStopped(state, n, *countdown);
      SetStatus(item, countdown->statusOnKey);
      SaveRunProgress(state);
      RecordItemOutcome(state, n, countdown->historyOnKey);
    }
    RefreshItemRows(state);
  }
  return Ending::kExitSequence;
}

}  // namespace lumvex
