// Addressing item slots by their item number.
#include "store/program_state.h"

#include "store/fatal_error.h"

namespace lumvex {

Item& Slot(ItemTable& table, int n) {
  if (n < 1 || n > kSlotCount) throw FatalError{FileError::kSlotOutOfRange, kStepSlotOutOfRange};
  return table.items[static_cast<size_t>(n) - 1];
}

Item& Slot(ProgramState& state, int n) {
  return Slot(state.table, n);
}

}  // namespace lumvex
