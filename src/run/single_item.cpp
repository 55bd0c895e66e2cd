// A single-item start: the item number after the slashes, and a run pass over that slot alone.
#include "run/single_item.h"

#include "run/daily_gate.h"
#include "run/run_loop.h"
#include "store/number_text.h"

namespace lumvex {

void RefuseParameter(ProgramState& state, std::string_view tail) {
  const std::string line = "Bad Parameter: " + std::string(tail);
  WriteLine(state.screen(), line);
  state.closingLines += line + "\n";
  state.exitStatus = kExitBadRequest;
}

int SingleItemNumber(std::string_view tail) {
  const auto first = tail.find_first_not_of('/');
  std::string_view rest = first == std::string_view::npos ? "" : tail.substr(first);
  const auto start = rest.find_first_not_of(" \t\n");
  rest = start == std::string_view::npos ? "" : rest.substr(start);
  const float value = ReadNumber(rest);
  // The floor lies in 1 to 10 exactly when the value does in [1, 11); there it is the value
  // taken toward zero.
  return value >= 1 && value < kSlotCount + 1 ? static_cast<int>(value) : 0;
}

Ending StartSingleItem(ProgramState& state, const std::string& tail) {
  const int n = SingleItemNumber(tail);
  if (n == 0) {
    RefuseParameter(state, tail);
    return Ending::kExitSequence;
  }
  OpenRunDayIfNew(state);
  SetStatus(Slot(state, n), ItemStatus::kDue);
  return RunLoop(state, n, n);
}

}  // namespace lumvex
