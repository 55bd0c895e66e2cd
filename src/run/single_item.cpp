// A single-item start: the item number after the slashes, and a run pass over that slot alone.
#include "run/single_item.h"

#include <cmath>

#include "run/daily_gate.h"
#include "run/run_loop.h"
#include "store/number_text.h"

namespace lumvex {
namespace {

bool IsBadItemNumber(float n) {
  return !(n >= 1 && n <= kSlotCount);
}

}  // namespace

void RefuseParameter(ProgramState& state, std::string_view tail) {
  const std::string line = "Bad Parameter: " + std::string(tail);
  WriteLine(state.screen(), line);
  state.closingLines += line + "\n";
  state.exitStatus = kExitRefusedParameter;
}

float SingleItemNumber(std::string_view tail) {
  const auto first = tail.find_first_not_of('/');
  std::string_view rest = first == std::string_view::npos ? "" : tail.substr(first);
  const auto start = rest.find_first_not_of(" \t\n");
  rest = start == std::string_view::npos ? "" : rest.substr(start);
  return std::floor(ReadNumber(rest));
}

Ending StartSingleItem(ProgramState& state, const std::string& tail) {
  const float n = SingleItemNumber(tail);
  if (IsBadItemNumber(n)) {
    RefuseParameter(state, tail);
    return Ending::kExitSequence;
  }
  OpenRunDayIfNew(state);
  Slot(state, n).status = "N";
  return RunLoop(state, n, n);
}

}  // namespace lumvex
