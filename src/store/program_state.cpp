// Addressing item slots by their item number.
#include "store/program_state.h"

#include <cmath>

#include "store/fatal_error.h"

namespace lumvex {

Item& Slot(ItemTable& table, float n) {
  const float r = std::nearbyint(n);  // default rounding mode: to nearest, ties to even
  if (!(r >= 1 && r <= kSlotCount))
    throw FatalError{FileError::kSlotOutOfRange, kStepSlotOutOfRange};
  return table.items[static_cast<size_t>(r) - 1];
}

Item& Slot(ProgramState& state, float n) {
  return Slot(state.table, n);
}

}  // namespace lumvex
