// Re-entry after a handed-off item: the result of item n is recorded (or beeped, after an
// error level) and the run pass goes on with items n + 1 to 10.
#include "run/reentry.h"

#include <cmath>

#include "run/daily_gate.h"
#include "run/hand_off.h"
#include "run/run_loop.h"
#include "run/single_item.h"
#include "store/data_files.h"
#include "store/number_text.h"
#include "store/run_history.h"
#include "ui/list_screens.h"

namespace lumvex {
namespace {

bool IsWholeItemNumber(float n) {
  return n >= 1 && n <= kSlotCount && std::floor(n) == n;
}

}  // namespace

bool IsReentry(std::string_view tail) {
  return tail.find("+++") != std::string_view::npos &&
         tail.find_first_of("1234567890") != std::string_view::npos;
}

float ReentryItemNumber(std::string_view tail) {
  std::string_view last = tail.size() > 2 ? tail.substr(tail.size() - 2) : tail;
  const auto start = last.find_first_not_of(' ');
  return start == std::string_view::npos ? 0 : ReadNumber(last.substr(start));
}

Ending ResumeAfterItem(ProgramState& state, const std::string& tail) {
  const float n = ReentryItemNumber(tail);
  LoadDataFiles(state);
  // The hand-off file never passes such a number; it is shown, and nothing is recorded.
  if (!IsWholeItemNumber(n)) {
    DrawHeader(state);
    RefuseParameter(state, tail);
    return Ending::kExitSequence;
  }
  {
    // A pass that ran past the cut-off goes on in the new run day, with the items done before
    // it due again; item n's own outcome is recorded below as in any run day.
    const std::string held = Slot(state, n).status;
    OpenRunDayIfNew(state);
    Slot(state, n).status = held;
  }
  if (tail.find("e+++") != std::string::npos) {
    // The command failed: the item keeps its "R" and stays due for a later pass.
    for (int i = 0; i < 4; ++i) state.platform.Beep();
    RecordItemOutcome(state, n, ItemOutcome::kFailed);
  } else {
    SetStatusDone(state, n);
    RecordItemOutcome(state, n, ItemOutcome::kDone);
  }
  DrawHeader(state);
  return RunLoop(state, n + 1, kSlotCount);
}

}  // namespace lumvex
